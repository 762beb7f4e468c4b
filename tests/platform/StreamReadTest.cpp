// An input is read into memory of the process, up to a limit, from a file, a pipe or a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/LargeMemory.h"
#include "platform/StreamRead.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ScratchDir;
using test::support::WriteBytes;

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
  return bytes;
}

std::vector<std::uint8_t> Held(const platform::StreamRead& read) {
  if (!read.bytes) return {};
  return {read.bytes->Bytes().begin(), read.bytes->Bytes().end()};
}

// The bytes read are the process's own: a file rewritten in place or cut short afterwards
// changes nothing of them (a mapping would show the new bytes, or fault past the new end).
TEST(ReadInput, KeepsTheBytesAsReadWhateverHappensToTheFile) {
  ScratchDir dir;
  platform::OsFileSystem files;
  const std::vector<std::uint8_t> bytes = Pattern(std::size_t{1} << 20);
  WriteBytes(dir / "legs.txt", bytes);
  const platform::StreamRead read = files.ReadInput(dir / "legs.txt", bytes.size(), {});
  ASSERT_TRUE(read.bytes) << read.failure;
  const int fd = open((dir / "legs.txt").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint8_t> other(bytes.size(), 'Z');
  ASSERT_EQ(write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  ASSERT_EQ(ftruncate(fd, 0), 0);
  close(fd);
  EXPECT_EQ(Held(read), bytes);
}

// A large file's room is taken in large pages, rounded up to whole ones and cut back to the
// bytes read: every size around that rounding reads whole and exact, at the limit too.
TEST(ReadInput, ReadsLargeFilesWholeAroundTheLargePageSize) {
  ScratchDir dir;
  platform::OsFileSystem files;
  constexpr std::size_t kLarge = platform::kLargePageBytes;
  for (const std::size_t size :
       {kLarge - 2, kLarge - 1, kLarge, kLarge + 1, 3 * kLarge + 12345, 9 * kLarge + 7}) {
    const std::vector<std::uint8_t> bytes = Pattern(size);
    WriteBytes(dir / "legs.txt", bytes);
    const platform::StreamRead read = files.ReadInput(dir / "legs.txt", size, {});
    ASSERT_TRUE(read.bytes) << size << ": " << read.failure;
    EXPECT_EQ(Held(read), bytes) << size;
  }
}

// A large file's room is sized by what the file held when it was looked at: a file that has
// since shrunk or grown (its room then moved to a larger mapping), or a descriptor already
// partly read (standard input redirected from a file), still reads from where it stands to
// its end.
TEST(ReadToEnd, ReadsALargeFileToItsEndWhateverItsSizeSaid) {
  ScratchDir dir;
  constexpr std::size_t kSize = (std::size_t{17} << 20) + 123;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::vector<std::uint8_t> bytes = Pattern(kSize);
  WriteBytes(dir / "legs.txt", bytes);
  struct Case {
    const char* what;
    std::size_t size_hint;
    std::size_t read_before;
  };
  for (const Case& c : {Case{"as large as said", kSize, 0}, Case{"shrunk since", kSize + kMiB, 0},
                        Case{"grown since", kSize - kMiB, 0}, Case{"partly read", kSize, 100}}) {
    const int fd = open((dir / "legs.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, static_cast<off_t>(c.read_before), SEEK_SET), static_cast<off_t>(c.read_before));
    const platform::StreamRead read = platform::ReadToEnd(fd, true, c.size_hint, kSize + kMiB, {});
    close(fd);
    ASSERT_TRUE(read.bytes) << c.what << ": " << read.failure;
    EXPECT_EQ(Held(read), std::vector<std::uint8_t>(
                              bytes.begin() + static_cast<std::ptrdiff_t>(c.read_before), bytes.end()))
        << c.what;
  }
}

// Past the limit nothing is kept; a file says so by its size, before any byte is read.
TEST(ReadInput, RefusesMoreThanTheLimit) {
  ScratchDir dir;
  platform::OsFileSystem files;
  WriteBytes(dir / "legs.txt", Pattern(5000));
  for (const std::size_t limit : {std::size_t{4999}, std::size_t{5000}}) {
    const platform::StreamRead read = files.ReadInput(dir / "legs.txt", limit, {});
    EXPECT_EQ(read.too_large, limit < 5000) << limit;
    EXPECT_EQ(read.bytes.has_value(), limit >= 5000) << limit;
  }
  // A sparse file far past the limit is refused at once.
  const int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
  close(fd);
  EXPECT_TRUE(files.ReadInput(dir / "big", std::size_t{1} << 31, {}).too_large);
  // A folder is no input: refused by name.
  const platform::StreamRead folder = files.ReadInput(dir.path(), 100, {});
  EXPECT_FALSE(folder.bytes);
  EXPECT_EQ(folder.failure.Message(), dir.path() + ": a folder, not a file");
  EXPECT_EQ(folder.failure.file(), dir.path());
}

// A pipe is read as a stream, and stops one byte past the limit however much more comes.
TEST(ReadToEnd, ReadsAPipeUpToTheLimit) {
  // The writer meets a closed pipe when the reader stops: a failed write, not a signal.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  for (const std::size_t sent : {std::size_t{0}, std::size_t{70000}, std::size_t{300000}}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::vector<std::uint8_t> bytes = Pattern(sent);
    std::thread writer([&] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t put = write(ends[1], bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;  // the reader stopped
        done += static_cast<std::size_t>(put);
      }
      close(ends[1]);
    });
    constexpr std::size_t kLimit = 100000;
    const platform::StreamRead read = platform::ReadToEnd(ends[0], false, 0, kLimit, {});
    close(ends[0]);
    writer.join();
    EXPECT_EQ(read.too_large, sent > kLimit) << sent;
    if (sent <= kLimit) {
      EXPECT_EQ(Held(read), bytes) << sent;
    }
  }
  signal(SIGPIPE, previous);
}

// A FIFO that no program writes to yet is waited on with a word, then read when one does.
TEST(ReadInput, WaitsForAFifoWriterAndSaysSo) {
  ScratchDir dir;
  platform::OsFileSystem files;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::vector<std::uint8_t> bytes = Pattern(1000);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::kQuietInputNoticeMs + 300));
    WriteBytes(dir / "fifo", bytes);
  });
  int told = 0;
  const platform::StreamRead read = files.ReadInput(dir / "fifo", 5000, [&] { ++told; });
  writer.join();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Held(read), bytes);
}

}  // namespace
