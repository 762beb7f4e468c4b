/* The floor of a durable run that keeps the layer's recovery design, as a process of its
 * own: the file operations of one commit over a layer already there, and nothing else (no
 * lock, no template, no checks, no recovery look).  For each of the .shp, .shx and .dbf:
 *   1. a backup: a second name of the layer's file ("kobrant@.shp");
 *   2. a working copy written in the temp folder (the sizes of a one-line layer);
 *   3. the working copies' data and the backups' names synced together (writeback started
 *      for the three files first, then four fsyncs);
 *   4. each working copy moved beside the layer under a staged name, then renamed over the
 *      layer's name, and the folder synced (the commit point);
 *   5. the backups removed and the folder synced (what the next run's recovery reads as
 *      "the commit finished").
 * C and linked statically, like durable_floor, so that its start-up costs no more than
 * any program's can.  Against durable_floor it shows what the design itself costs; against
 * the program, what the program adds to it.
 *
 * usage: commit_floor FOLDER   (FOLDER/Temp is made when missing; the layer is made on the
 *                               first run)
 */

#define _GNU_SOURCE /* sync_file_range */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kFiles = 3 };

/* A one-line layer: 100 + 8 + 80 bytes of polyline, 100 + 8 of index, 290 + 127 of table. */
static const size_t kSizes[kFiles] = {188, 108, 417};
static const char* const kLayer[kFiles] = {"kobrant.shp", "kobrant.shx", "kobrant.dbf"};
static const char* const kBackup[kFiles] = {"kobrant@.shp", "kobrant@.shx", "kobrant@.dbf"};
static const char* const kStaged[kFiles] = {".floor-tmp.kobrant.shp", ".floor-tmp.kobrant.shx",
                                            ".floor-tmp.kobrant.dbf"};

static int WriteNew(int dir, const char* name, const char* bytes, size_t size) {
  const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return -1;
  if (write(fd, bytes, size) != (ssize_t)size) {
    close(fd);
    return -1;
  }
  return fd;
}

int main(int argc, char** argv) {
  static char bytes[512];
  int work[kFiles];
  if (argc != 2) return 2;
  memset(bytes, 'x', sizeof bytes);
  const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 1;
  if (mkdirat(folder, "Temp", 0777) != 0 && faccessat(folder, "Temp", F_OK, 0) != 0) return 1;
  const int temp = openat(folder, "Temp", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (temp < 0) return 1;
  for (int i = 0; i < kFiles; ++i) {
    /* The first run makes the layer it then replaces. */
    if (faccessat(folder, kLayer[i], F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
      const int fd = WriteNew(folder, kLayer[i], bytes, kSizes[i]);
      if (fd < 0 || fsync(fd) != 0 || close(fd) != 0) return 1;
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    if (linkat(folder, kLayer[i], folder, kBackup[i], 0) != 0) return 1;
  }
  for (int i = 0; i < kFiles; ++i) {
    work[i] = WriteNew(temp, kLayer[i], bytes, kSizes[i]);
    if (work[i] < 0) return 1;
  }
  for (int i = 0; i < kFiles; ++i) (void)sync_file_range(work[i], 0, 0, SYNC_FILE_RANGE_WRITE);
  for (int i = 0; i < kFiles; ++i) {
    if (fsync(work[i]) != 0 || close(work[i]) != 0) return 1;
  }
  if (fsync(folder) != 0) return 1;
  for (int i = 0; i < kFiles; ++i) {
    if (renameat(temp, kLayer[i], folder, kStaged[i]) != 0) return 1;
  }
  for (int i = 0; i < kFiles; ++i) {
    if (renameat(folder, kStaged[i], folder, kLayer[i]) != 0) return 1;
  }
  if (fsync(folder) != 0) return 1;
  for (int i = 0; i < kFiles; ++i) {
    if (unlinkat(folder, kBackup[i], 0) != 0) return 1;
  }
  if (fsync(folder) != 0) return 1;
  close(temp);
  close(folder);
  return 0;
}
