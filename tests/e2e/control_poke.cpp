// Sends raw bytes to Tarnwick's control socket, as a careless or hostile
// program of the same machine might, and prints whatever comes back; or holds
// connections open that never say anything.
//   tarnwick_control_poke SOCKET BYTES     (BYTES: "\n" is a line feed, "\x" a long flood)
//   tarnwick_control_poke --hold N SOCKET  (prints "held N" once connected, then waits to be killed)

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int connect_to(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hold") == 0) {
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) connect_to(argv[3]);
    std::printf("held %d\n", count);
    std::fflush(stdout);
    for (;;) pause();
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOCKET BYTES | --hold N SOCKET\n", argv[0]);
    return 2;
  }
  std::string bytes;
  for (const char* c = argv[2]; *c; ++c) {
    if (c[0] == '\\' && c[1] == 'n') {
      bytes += '\n';
      ++c;
    } else if (c[0] == '\\' && c[1] == 'x') {
      bytes += std::string(4096, 'x');
      ++c;
    } else {
      bytes += *c;
    }
  }
  const int fd = connect_to(argv[1]);
  if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  char buffer[512];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) fwrite(buffer, 1, static_cast<std::size_t>(got), stdout);
  return 0;
}
