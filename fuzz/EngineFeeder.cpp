// A chess program that answers the adapter's start (features, pongs) and,
// when told to search, writes a file's bytes to its output in chunks of a
// given size, then marks that file done and reads on until its input ends.
// Arguments: the file, the chunk size.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t k = ::write(1, data, size);
        if (k <= 0) std::exit(0);
        data += k;
        size -= static_cast<std::size_t>(k);
    }
}

void Write(const std::string& text) {
    Write(text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string file = argv[1];
    const std::size_t chunk = std::max<long>(1, std::atol(argv[2]));
    std::string line;
    for (char c; ::read(0, &c, 1) == 1;) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("protover", 0) == 0) Write("feature ping=1 setboard=1 colors=0 done=1\n");
        if (line.rfind("ping ", 0) == 0) Write("pong " + line.substr(5) + "\n");
        if (line == "go") {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::size_t at = 0; at < bytes.size(); at += chunk) {
                Write(bytes.data() + at, std::min(chunk, bytes.size() - at));
                ::usleep(50);
            }
            std::ofstream(file + ".done") << "done";
        }
        if (line == "quit") return 0;
        line.clear();
    }
    return 0;
}
