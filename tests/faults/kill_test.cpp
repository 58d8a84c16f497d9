// Kills a process that saves the settings in a loop at random moments, again
// and again, and checks after every kill that the settings file is whole (one
// of the texts a save writes, or the earlier file), still reached through the
// link it is kept behind with its own mode, and at the end, once a start has
// cleared up, that no temporary file is left.
//
//   kill_test DRIVER [KILLS]   (default 500 kills)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

int fail(const std::string& what) {
  std::fprintf(stderr, "kill_test: %s\n", what.c_str());
  return 1;
}

// Starts the driver; `ready` (when given) receives the read end of its standard output.
pid_t start(const std::string& driver, const fs::path& path, bool start_only, int* ready = nullptr) {
  int ends[2] = {-1, -1};
  if (ready != nullptr && ::pipe(ends) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (ready != nullptr && ::dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
    if (start_only) {
      ::execl(driver.c_str(), driver.c_str(), path.c_str(), "--start-only", static_cast<char*>(nullptr));
    } else {
      ::execl(driver.c_str(), driver.c_str(), path.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  if (ready != nullptr) {
    ::close(ends[1]);
    *ready = ends[0];
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage: kill_test DRIVER [KILLS]");
  const std::string driver = argv[1];
  const int kills = argc > 2 ? std::atoi(argv[2]) : 500;

  std::string pattern = (fs::temp_directory_path() / "tarnwick-kill-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail("no temporary folder");
  const fs::path root = pattern;
  // The settings file kept in a dotfiles folder and linked from where Tarnwick looks.
  const fs::path real = root / "dotfiles" / "settings.json";
  const fs::path link = root / "config" / "tarnwick" / "settings.json";
  fs::create_directories(real.parent_path());
  fs::create_directories(link.parent_path());
  const std::string first = tarnwick::settings_to_json(tarnwick::Settings(60, "every_30"));
  std::ofstream(real, std::ios::binary) << first;
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real, link);

  std::set<std::string> whole{first};
  for (const int idle : tarnwick::IDLE_CHOICES) {
    for (const auto word : tarnwick::JIGGLE_CHOICES) {
      whole.insert(tarnwick::settings_to_json(tarnwick::Settings(idle, std::string(word))));
    }
  }

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause_us(0, 3000);
  int changed = 0, leftovers_seen = 0, status_failures = 0;
  std::string last = first;
  for (int kill = 0; kill < kills; ++kill) {
    int ready = -1;
    const pid_t pid = start(driver, link, false, &ready);
    if (pid < 0) return fail("fork failed");
    // A random moment: one kill in four during start-up (which clears up after
    // the last kill), the others once saving has begun, inside a save or between two.
    if (kill % 4 != 0) {
      char byte = 0;
      if (::read(ready, &byte, 1) != 1) return fail("the driver did not start saving");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ::kill(pid, SIGKILL);
    ::close(ready);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) ++status_failures;

    if (!fs::is_symlink(link)) return fail("the link was replaced after kill " + std::to_string(kill));
    const std::string now = slurp(real);
    if (whole.count(now) == 0) return fail("torn settings file after kill " + std::to_string(kill) + ": '" + now + "'");
    if ((fs::status(real).permissions() & fs::perms::all) != (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)) {
      return fail("the file's mode changed after kill " + std::to_string(kill));
    }
    if (now != last) ++changed;
    last = now;
    for (const auto& entry : fs::directory_iterator(real.parent_path())) {
      if (entry.path() != real) ++leftovers_seen;
    }
  }
  if (status_failures > 0) return fail(std::to_string(status_failures) + " drivers ended before being killed");

  // The next start clears whatever the last kill left.
  const pid_t pid = start(driver, link, true);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return fail("the start after the kills failed");
  std::set<std::string> names;
  for (const fs::path& folder : {real.parent_path(), link.parent_path()}) {
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  }
  if (names != std::set<std::string>{"settings.json"}) {
    std::string listing;
    for (const auto& name : names) listing += " " + name;
    return fail("files left behind:" + listing);
  }
  std::printf("kill_test: %d kills, the file changed between %d of them, temporary files seen right after a kill "
              "%d times and cleared at the next start; always whole\n", kills, changed, leftovers_seen);
  fs::remove_all(root);
  return 0;
}
