/* The floor of a durable run, as a process of its own: writes three small files (the sizes
 * of a one-line layer's .shp, .shx and .dbf) under temporary names, syncs each, renames each
 * over its target and syncs the folder.  Nothing a durable commit of three files can skip.
 * C and linked statically, so that its start-up costs no more than any program's can.
 *
 * usage: durable_floor FOLDER
 */

#define _POSIX_C_SOURCE 200809L /* O_CLOEXEC, O_DIRECTORY */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  /* A one-line layer: 100 + 8 + 80 bytes of polyline, 100 + 8 of index, 290 + 127 of table. */
  static const size_t kSizes[3] = {188, 108, 417};
  static const char* const kNames[3] = {"floor.shp", "floor.shx", "floor.dbf"};
  static char bytes[512];
  char target[4096];
  char temporary[4096];
  if (argc != 2) return 2;
  memset(bytes, 'x', sizeof bytes);
  for (int i = 0; i < 3; ++i) {
    if (snprintf(target, sizeof target, "%s/%s", argv[1], kNames[i]) >= (int)sizeof target ||
        snprintf(temporary, sizeof temporary, "%s.tmp", target) >= (int)sizeof temporary) {
      return 1;
    }
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes, kSizes[i]) != (ssize_t)kSizes[i] || fsync(fd) != 0 || close(fd) != 0 ||
        rename(temporary, target) != 0) {
      return 1;
    }
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return 1;
  close(dir);
  return 0;
}
