// How long reading the settings takes, and how much memory, whatever the file
// holds: for each kind of file (one JSON array, one string, an object of many
// members, each at the given size, and an array just under the size limit)
// a child process loads it and reports its wall time and peak RSS.
//
//   tarnwick_settings_bench [MEGABYTES]   (default 100)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& head, const std::string& unit, const std::string& tail,
                std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  while (block.size() < (1 << 20)) block += unit;
  std::size_t written = head.size() + tail.size();
  while (written + block.size() <= size) {
    out << block;
    written += block.size();
  }
  while (written + unit.size() <= size) {
    out << unit;
    written += unit.size();
  }
  out << tail;
}

void measure(const char* name, const fs::path& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto start = std::chrono::steady_clock::now();
    const tarnwick::Settings settings = tarnwick::load_settings(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%-34s %10.1f MB %10.4f s %10.1f MiB   -> %d, %s\n", name, static_cast<double>(fs::file_size(path)) / 1e6,
                seconds, static_cast<double>(usage.ru_maxrss) / 1024.0, settings.idle_threshold_seconds,
                settings.jiggle_interval.c_str());
    std::fflush(stdout);
    _exit(0);
  }
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size = static_cast<std::size_t>(argc > 1 ? std::atof(argv[1]) : 100.0) * 1000 * 1000;
  std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  const std::string members = R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_10", "pad": )";
  std::printf("%-34s %13s %12s %14s\n", "file", "size", "load", "peak RSS");
  std::fflush(stdout);
  write_file(dir / "array.json", "[", "0,", "0]", size);
  measure("one JSON array", dir / "array.json");
  write_file(dir / "string.json", "\"", "x", "\"", size);
  measure("one string", dir / "string.json");
  write_file(dir / "object.json", "{", "\"k\": [0, {}], ", "\"idle_threshold_seconds\": 60}", size);
  measure("an object of many members", dir / "object.json");
  write_file(dir / "limit.json", members + "[", "0,", "0]}", tarnwick::MAX_SETTINGS_BYTES);
  measure("members + array, just under 1 MiB", dir / "limit.json");
  write_file(dir / "nested.json", members, "[", "", tarnwick::MAX_SETTINGS_BYTES);
  measure("members + deep nesting, 1 MiB", dir / "nested.json");
  fs::remove_all(dir);
  return 0;
}
