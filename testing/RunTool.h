// Outside programs run by tests and benchmarks: an argument vector, no
// shell; a tool that is not installed is found missing before it runs.
#pragma once

#include <string>
#include <vector>

namespace vqtesting {

// True when the file exists and may be executed.
bool ToolExists(const std::string& path);

// Runs args[0] with its standard output to `output` and its diagnostics to
// nothing. The exit code; -1 when it could not be run or did not exit.
int RunTool(const std::vector<std::string>& args, const std::string& output);

// Standard output of the program (diagnostics to nothing); empty when it
// could not be run. `exitCode` receives the exit code or -1.
std::string Capture(const std::vector<std::string>& args, int* exitCode = nullptr);

}  // namespace vqtesting
