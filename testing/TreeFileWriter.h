// Base tree files (".td" and ".ti" with the base type's digit) written
// from game lines as the base's tree builder lays them out: the lines sorted
// by their keys (main line and result byte), the stream of the root's items
// with wrapped children, and the index of the lines in stream order. For
// tests and benchmarks of the tree readers before a base builds its tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"

namespace vqtesting {

class TTreeWriter {
public:
    struct TKey {
        std::string line;
        int result;
        int record;
    };
    // Writes path + ".td0" and path + ".ti0".
    void Write(const std::string& path, std::vector<TKey> keys, const char* banner = kBanner) {
        std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
            const std::string ka = a.line + static_cast<char>(a.result),
                              kb = b.line + static_cast<char>(b.result);
            return ka < kb;
        });
        data_.assign(132, 0);
        std::copy_n("Velmarquistovan 4.0 database.", 29, data_.begin());
        std::copy_n(banner, std::strlen(banner), data_.begin() + 64);
        std::size_t longest = 0;
        for (const TKey& k : keys) longest = std::max(longest, k.line.size() + 1);
        vqbytes::StoreLE32(reinterpret_cast<std::uint8_t*>(data_.data() + 128),
                           static_cast<std::uint32_t>(longest));
        index_.clear();
        keys_ = &keys;
        Node(0, keys.size(), 0);
        std::ofstream(path + ".td0", std::ios::binary)
            .write(data_.data(), static_cast<std::streamsize>(data_.size()));
        std::ofstream(path + ".ti0", std::ios::binary)
            .write(reinterpret_cast<const char*>(index_.data()),
                   static_cast<std::streamsize>(index_.size() * 4));
    }
    static constexpr const char* kBanner = "\nRavelbox Tree format. Version 1.1";

private:
    void Put(std::uint8_t code) {
        data_.push_back(static_cast<char>(vqdb::EncodeTreeByte(code, data_.size())));
    }
    void PutRaw(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>(v >> (8 * i)));
    }
    std::size_t ElementAt(const std::string& line, std::size_t at) const {
        return vqdb::ElementSize(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), at);
    }
    // The items of the node at byte depth `depth` over keys [from, to).
    void Node(std::size_t from, std::size_t to, std::size_t depth) {
        const auto& keys = *keys_;
        for (std::size_t i = from; i < to;) {
            const TKey& k = keys[i];
            if (k.line.size() == depth) {
                Put(vqdb::kCodeEnd);
                index_.push_back(static_cast<std::uint32_t>(k.result) << 24 |
                                 static_cast<std::uint32_t>(k.record));
                ++i;
                continue;
            }
            const std::size_t size = ElementAt(k.line, depth);
            const std::string element = k.line.substr(depth, size);
            std::size_t j = i + 1;
            while (j < to && keys[j].line.size() > depth && keys[j].line.compare(depth, size, element) == 0)
                ++j;
            const bool last = j == to;
            std::size_t patch = 0;
            if (!last) {
                Put(vqdb::kCodeVariationStart);
                patch = data_.size();
                PutRaw(0);
                PutRaw(static_cast<std::uint32_t>(j - i));
            }
            for (char c : element) Put(static_cast<std::uint8_t>(c));
            Node(i, j, depth + size);
            if (!last) {
                Put(vqdb::kCodeVariationEnd);
                vqbytes::StoreLE32(reinterpret_cast<std::uint8_t*>(data_.data() + patch),
                                   static_cast<std::uint32_t>(data_.size()));
            }
            i = j;
        }
    }
    std::string data_;
    std::vector<std::uint32_t> index_;
    const std::vector<TKey>* keys_ = nullptr;
};

}  // namespace vqtesting
