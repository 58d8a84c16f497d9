// The version tool's entry point: its parts are in version_bump.cpp.

#include <string>
#include <vector>

#include "version_bump.h"

int main(int argc, char** argv) {
  return tarnwick::version_bump::run(std::vector<std::string>(argv + 1, argv + argc));
}
