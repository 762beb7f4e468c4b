#include "driver/LineSpool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace basMain {
namespace {

// A record: its length (u32), then k (u64), the line's numbers, flags and texts.  Numbers
// are copied as the machine holds them: the spool is read back by the process that wrote it.
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);
// Bytes read from the spool file at a time.
constexpr std::size_t kReadChunkBytes = std::size_t{64} << 10;

enum PointFlags : std::uint8_t { kConverted = 1, kHasFault = 2 };

template <typename T>
void Put(std::vector<std::uint8_t>& out, T value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
  Put(out, static_cast<std::uint64_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

void PutPoint(std::vector<std::uint8_t>& out, const LinePoint& point) {
  PutText(out, point.name);
  for (const double value : {point.northing_m, point.easting_m, point.latitude_deg, point.longitude_deg,
                             point.true_north_angle_deg}) {
    Put(out, value);
  }
  Put(out, static_cast<std::int32_t>(point.passes));
  Put(out, static_cast<std::uint8_t>((point.converted ? kConverted : 0) | (point.fault ? kHasFault : 0)));
  Put(out, static_cast<std::uint8_t>(point.fault ? static_cast<int>(*point.fault) : 0));
}

void PutTexts(std::vector<std::uint8_t>& out, const std::vector<std::string>& texts) {
  Put(out, static_cast<std::uint64_t>(texts.size()));
  for (const std::string& text : texts) PutText(out, text);
}

// Reads what Put wrote, never past the record's end.
class RecordReader {
 public:
  RecordReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Get() {
    T value{};
    if (sizeof value > size_ - at_) {
      good_ = false;
      return value;
    }
    std::memcpy(&value, data_ + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }

  void GetText(std::string& text) {
    const auto length = Get<std::uint64_t>();
    if (!good_ || length > size_ - at_) {
      good_ = false;
      return;
    }
    text.assign(reinterpret_cast<const char*>(data_ + at_), static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
  }

  void GetPoint(LinePoint& point) {
    GetText(point.name);
    for (double* value : {&point.northing_m, &point.easting_m, &point.latitude_deg, &point.longitude_deg,
                          &point.true_north_angle_deg}) {
      *value = Get<double>();
    }
    point.passes = Get<std::int32_t>();
    const auto flags = Get<std::uint8_t>();
    const auto fault = Get<std::uint8_t>();
    point.converted = (flags & kConverted) != 0;
    point.fault.reset();
    if ((flags & kHasFault) != 0) point.fault = static_cast<survey::ArithmeticFault>(fault);
  }

  void GetTexts(std::vector<std::string>& texts) {
    const auto count = Get<std::uint64_t>();
    // Each text takes at least its length's bytes: a count beyond that is no record of ours.
    if (!Holds(count, sizeof(std::uint64_t))) return;
    texts.resize(static_cast<std::size_t>(count));
    for (std::string& text : texts) GetText(text);
  }

  // Whether count items of item_bytes each can still be in the record.
  bool Holds(std::uint64_t count, std::size_t item_bytes) {
    if (good_ && count <= (size_ - at_) / item_bytes) return true;
    good_ = false;
    return false;
  }
  // Everything read as written, and nothing left over.
  bool good() const { return good_ && at_ == size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool good_ = true;
};

}  // namespace

bool LineSpool::Add(std::size_t k, const SurveyLine& line) {
  if (!usable_ || reading_) return usable_ = false;
  const std::size_t start = buffer_.size();
  Put(buffer_, std::uint32_t{0});  // the length, set below
  Put(buffer_, static_cast<std::uint64_t>(k));
  Put(buffer_, static_cast<std::int32_t>(line.zone));
  PutPoint(buffer_, line.start);
  PutPoint(buffer_, line.end);
  for (const double value : {line.start_angle_deg, line.end_angle_deg, line.start_scale, line.end_scale,
                             line.reduced_distance_m, line.side_length_m}) {
    Put(buffer_, value);
  }
  Put(buffer_, static_cast<std::uint8_t>(line.coincident_points ? 1 : 0));
  Put(buffer_, static_cast<std::uint64_t>(line.geographic.Count()));
  for (const MapPoint& point : line.geographic) {
    Put(buffer_, point.X);
    Put(buffer_, point.Y);
  }
  PutText(buffer_, line.failed);
  PutTexts(buffer_, line.failures);
  PutTexts(buffer_, line.warnings);
  const std::size_t length = buffer_.size() - start - kLengthBytes;
  if (length > std::numeric_limits<std::uint32_t>::max()) return usable_ = false;
  const auto length32 = static_cast<std::uint32_t>(length);
  std::memcpy(buffer_.data() + start, &length32, sizeof length32);
  if (buffer_.size() >= memory_bytes_) return Spill();
  return true;
}

bool LineSpool::Spill() {
  if (!file_) {
    // Without a spool the lines are computed again where they are needed.
    file_ = platform::Spool::Create().spool;
    if (!file_) return usable_ = false;
  }
  if (!file_->Write(buffer_)) return usable_ = false;
  buffer_.clear();
  return true;
}

bool LineSpool::Rewind() {
  if (!usable_) return false;
  if (!reading_ && file_ && !buffer_.empty() && !Spill()) return false;
  reading_ = true;
  read_at_ = 0;
  if (!file_) return true;  // every line is in memory
  buffer_.clear();
  if (!file_->Rewind()) return usable_ = false;
  return true;
}

// Makes at least bytes bytes readable at read_at_; false at the end of what was kept.
bool LineSpool::Fill(std::size_t bytes) {
  if (buffer_.size() - read_at_ >= bytes) return true;
  if (!file_) return false;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_at_));
  read_at_ = 0;
  while (buffer_.size() < bytes) {
    const std::size_t have = buffer_.size();
    buffer_.resize(have + std::max(kReadChunkBytes, bytes - have));
    const std::size_t got = file_->Read({buffer_.data() + have, buffer_.size() - have});
    buffer_.resize(have + got);
    if (got == 0) {
      if (!file_->LastError().ok()) usable_ = false;
      return false;
    }
  }
  return true;
}

bool LineSpool::Next(std::size_t& k, SurveyLine& line) {
  if (!usable_ || !reading_) return false;
  if (!Fill(kLengthBytes)) return false;
  std::uint32_t length = 0;
  std::memcpy(&length, buffer_.data() + read_at_, sizeof length);
  if (!Fill(kLengthBytes + length)) {
    usable_ = false;  // a record cut short: the spool lost bytes
    return false;
  }
  RecordReader in(buffer_.data() + read_at_ + kLengthBytes, length);
  read_at_ += kLengthBytes + length;
  k = static_cast<std::size_t>(in.Get<std::uint64_t>());
  line.zone = in.Get<std::int32_t>();
  in.GetPoint(line.start);
  in.GetPoint(line.end);
  for (double* value : {&line.start_angle_deg, &line.end_angle_deg, &line.start_scale, &line.end_scale,
                        &line.reduced_distance_m, &line.side_length_m}) {
    *value = in.Get<double>();
  }
  line.coincident_points = in.Get<std::uint8_t>() != 0;
  const auto points = in.Get<std::uint64_t>();
  line.geographic.Clear();
  if (!in.Holds(points, 2 * sizeof(double))) return usable_ = false;
  for (std::uint64_t p = 0; p < points; ++p) {
    const auto x = in.Get<double>();
    const auto y = in.Get<double>();
    line.geographic.Add(MapPoint{x, y});
  }
  in.GetText(line.failed);
  in.GetTexts(line.failures);
  in.GetTexts(line.warnings);
  if (!in.good()) return usable_ = false;
  return true;
}

}  // namespace basMain
