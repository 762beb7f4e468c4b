// The floor of a durable run, as a process of its own: writes three small files (the sizes
// of a one-line layer's .shp, .shx and .dbf) under temporary names, syncs each, renames each
// over its target and syncs the folder.  Nothing a durable commit of three files can skip.
//
// usage: durable_floor FOLDER

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  // A one-line layer: 100 + 8 + 76 bytes of polyline, 100 + 8 of index, 8 fields of table.
  constexpr std::array<std::size_t, 3> kSizes = {184, 108, 420};
  constexpr std::array<const char*, 3> kNames = {"floor.shp", "floor.shx", "floor.dbf"};
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    const std::vector<char> bytes(kSizes[i], 'x');
    const std::string target = folder + "/" + kNames[i];
    const std::string temporary = target + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
      return 1;
    }
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return 1;
  close(dir);
  return 0;
}
