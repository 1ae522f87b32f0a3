/*
 * Builds and stores the state a docking station serves: three fixed-size option records plus lists
 * of log and certificate files. SampleStationState fills every part from built-in sample values.
 * LoadStationState starts from that sample, seeds new logs and certs folders with the sample
 * files, replaces records and file lists with what it reads from disk, and then writes the three
 * records back. The records live in Docking.cfg, TKL.cfg and RVX.cfg in the state folder, and
 * SaveFirmwareFile puts uploads in its firmware subfolder.
 */
#include "tools/station/station_state.h"

#include <algorithm>
#include <system_error>

#include "io/file_io.h"
#include "records/certificate.h"
#include "records/docking_info.h"
#include "records/multi_gas.h"
#include "records/single_gas.h"

namespace ql::station {
namespace fs = std::filesystem;
using namespace ql::records;

namespace {

// N is deduced from the row, so the text array must have exactly as many entries as the row has;
// the texts are taken by value and moved in.
template <std::size_t N>
void Check(GasTextRow<N>& row, std::array<std::string, N> texts) {
  row.checked = true;
  row.text = std::move(texts);
}

// Starts from the docking defaults, overrides some fields and converts the page through
// DockingInfoFromPage; the result is the record's 64 bytes.
std::array<std::uint8_t, 64> SampleDocking() {
  DockingPageValues page;
  LoadDockingDefaults(page);
  page.serialNumber = "DS2612000042";
  page.version = "132";
  page.location = "BAY3NORTH";
  page.autoPowerOffTime = "600";
  page.maximumBumpTime = "45";
  page.gasExpirationDate = {2027, 6, 30};
  page.gasBottleLot = "240517";
  page.bumpResultDecision = 2;
  page.SetSwitch(DockingSwitch::AllowHibernate, true);
  DockingInfoRecord record;
  DockingInfoFromPage(page, record);
  return record.bytes;
}

// Follows the same pattern as the docking sample to build the 112-byte single-gas record, with
// three entries in each row.
std::array<std::uint8_t, 112> SampleSingleGas() {
  SingleGasPageValues page;
  LoadSingleGasDefaults(page);
  page.concentration = {"25.0", "100", "18.0"};
  Check(page.userId, {"TECH01", "TECH01", "TECH01"});
  Check(page.calibrationInterval, {"180", "180", "180"});
  Check(page.bumpInterval, {"30", "30", "30"});
  Check(page.selfTestInterval, {"12", "12", "12"});
  Check(page.lowAlarm, {"10.0", "35", "19.5"});
  Check(page.highAlarm, {"15.0", "200", "23.5"});
  page.display.checked = true;
  page.display.index = {1, 1, 1};
  SingleGasOptionRecord record;
  SingleGasOptionsFromPage(page, record);
  return record.bytes;
}

// Builds the 100-byte multi-gas record: its rows have four entries, while the TWA and STEL rows
// have two.
std::array<std::uint8_t, 100> SampleMultiGas() {
  MultiGasPageValues page;
  LoadMultiGasDefaults(page);
  page.concentration = {"25.0", "100.0", "18.0", "50.0"};
  Check(page.calibrationInterval, {"180", "180", "180", "180"});
  Check(page.bumpInterval, {"30", "30", "30", "30"});
  Check(page.lowAlarm, {"10.0", "35.0", "19.5", "10.0"});
  Check(page.highAlarm, {"15.0", "200.0", "23.5", "20.0"});
  Check(page.twaAlarm, {"1.0", "25.0"});
  Check(page.stelAlarm, {"5.0", "100.0"});
  page.userId = {true, "TECH01"};
  page.twaMethod = {true, 1};
  page.twaInterval = {true, "8"};
  page.stelInterval = {true, "15"};
  page.safeDisplay = true;
  page.latchingAlarms = true;
  page.autoZero = true;
  MultiGasOptionRecord record;
  MultiGasOptionsFromPage(page, record);
  return record.bytes;
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Events are 7 minutes apart from 06:00. For example, i = 10 gives minute 70 % 60 = 10 and hour 6
// + 70 / 60 = 7, so 07:10. The slot cycles 1 to 4. Calibration is tested first, so i = 0 and i =
// 117 are calibrations, and i = 13 is a bump failure.
Bytes SampleLog(const std::string& day, int events) {
  std::string text = "# Docking station event log " + day + "\r\n";
  for (int i = 0; i < events; ++i) {
    const int minute = (i * 7) % 60;
    const int hour = 6 + (i * 7) / 60;
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s %02d:%02d:00,SLOT%d,RVX%06d,%s,H2S 0.0,CO 0,O2 20.9,LEL 0\r\n", day.c_str(),
                  hour % 24, minute, 1 + i % 4, 310400 + i % 5,
                  (i % 9 == 0) ? "CALIBRATION PASS" : (i % 13 == 0 ? "BUMP FAIL" : "BUMP PASS"));
    text += line;
  }
  return Text(text);
}

// Copies the record's bytes into the Bytes vector type the station files use.
Bytes Certificate(const CertificateRecord& record) {
  const auto bytes = record.Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

// Values per gas in the order LEL, O2, CO, H2S, in tenths.
std::vector<StationFile> SampleCertificates() {
  CertificateRecord fourGas;
  fourGas.year = 2026;
  fourGas.month = 11;
  fourGas.day = 28;
  fourGas.productCode = "RVX";
  fourGas.serialNumber = "RVX310402";
  fourGas.gasLot = 240517;
  fourGas.lowAlarm = {100, 195, 350, 100};
  fourGas.highAlarm = {200, 235, 2000, 150};
  fourGas.calibration = {500, 180, 1000, 250};
  fourGas.reading = {498, 181, 1003, 249};
  fourGas.stel = {0, 0, 1000, 50};
  fourGas.twa = {0, 0, 250, 10};
  fourGas.gasFlags = {1, 1, 1, 1};
  fourGas.gasType = kCertificateFourGas;
  fourGas.result = kCertificatePass;

  // Only the last position (H2S in the order above) is filled and flagged; STEL and TWA are not
  // set here.
  CertificateRecord h2s;
  h2s.year = 2026;
  h2s.month = 11;
  h2s.day = 30;
  h2s.productCode = "TKL";
  h2s.serialNumber = "TKL120077";
  h2s.gasLot = 240517;
  h2s.lowAlarm = {0, 0, 0, 100};
  h2s.highAlarm = {0, 0, 0, 150};
  h2s.calibration = {0, 0, 0, 250};
  h2s.reading = {0, 0, 0, 252};
  h2s.gasFlags = {0, 0, 0, 1};
  h2s.gasType = kCertificateH2s;
  h2s.result = kCertificatePass;

  return {{"RVX310402.CRT", Certificate(fourGas)}, {"TKL120077.CRT", Certificate(h2s)}};
}

// Station files are small; anything larger is not one of ours.
constexpr std::uintmax_t kMaxStationFile = 16u << 20;

// The size cap makes an oversized file fail just like a missing or unreadable one; on any failure
// `out` is left untouched.
bool ReadFile(const fs::path& path, Bytes& out) {
  auto data = io::ReadWholeFile(path, kMaxStationFile);
  if (!data) return false;
  out = std::move(*data);
  return true;
}

bool WriteFileAtomically(const fs::path& path, const Bytes& data) {
  return io::WriteFileAtomically(path, data).ok();
}

// A file whose size differs from N, even by one byte, is ignored and leaves `record` as it was.
template <std::size_t N>
bool LoadRecord(const fs::path& path, std::array<std::uint8_t, N>& record) {
  Bytes data;
  if (!ReadFile(path, data) || data.size() != N) return false;
  std::copy(data.begin(), data.end(), record.begin());
  return true;
}

// The files of `dir` a station offers: regular files (or links to them) with names of
// at most 19 characters, sorted. Listing goes step by step with error codes, as the
// iterator and the entries' types throw otherwise; a folder that cannot be listed gives
// an empty list and false, with `error` naming what failed.
bool ListStationFiles(const fs::path& dir, std::vector<fs::path>& paths, std::string& error) {
  paths.clear();
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // increment(ec) sets ec on failure, which ends the loop; the check after the loop reports it.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Not found (a dangling link) is no file; any other failure (a loop of links, no
    // access) is a folder the station cannot read.
    const fs::file_status status = it->status(ec);
    // status() gives file_type::none only when it failed; a dangling link gives not_found and is
    // skipped further on as no regular file.
    if (status.type() == fs::file_type::none) {
      error = it->path().string() + ": " + ec.message();
      paths.clear();
      return false;
    }
    // Cleared so that a not-found code from status() neither stops the loop nor trips the check
    // after it.
    ec.clear();
    // For example, "EVT20261208.LOG" has 15 characters and is listed, while a 20-character name is
    // skipped.
    if (fs::is_regular_file(status) && it->path().filename().string().size() <= 19) {
      paths.push_back(it->path());
    }
  }
  if (ec) {
    error = dir.string() + ": " + ec.message();
    paths.clear();
    return false;
  }
  // All paths share `dir`, so the sort orders them by file name.
  std::sort(paths.begin(), paths.end());
  return true;
}

// Files that cannot be read or are too large are dropped silently; only a listing failure fails
// the load, and it leaves `files` empty.
bool LoadFolder(const fs::path& dir, std::vector<StationFile>& files, std::string& error) {
  files.clear();
  std::vector<fs::path> paths;
  if (!ListStationFiles(dir, paths, error)) return false;
  for (const auto& p : paths) {
    StationFile f{p.filename().string(), {}};
    if (ReadFile(p, f.content)) files.push_back(std::move(f));
  }
  return true;
}

}  // namespace

// deviceType is stored as given, without checks; the three logs hold 60, 140 and 25 events.
StationState SampleStationState(int deviceType) {
  StationState s;
  s.deviceType = deviceType;
  s.docking = SampleDocking();
  s.singleGas = SampleSingleGas();
  s.multiGas = SampleMultiGas();
  s.logs = {{"EVT20261208.LOG", SampleLog("2026-12-08", 60)},
            {"EVT20261209.LOG", SampleLog("2026-12-09", 140)},
            {"EVT20261210.LOG", SampleLog("2026-12-10", 25)}};
  s.certificates = SampleCertificates();
  return s;
}

// && stops at the first failed write: later files are not written, and earlier ones stay written.
bool SaveStationRecords(const fs::path& dir, const StationState& state) {
  return WriteFileAtomically(dir / "Docking.cfg",
                             Bytes(state.docking.begin(), state.docking.end())) &&
         WriteFileAtomically(dir / "TKL.cfg",
                             Bytes(state.singleGas.begin(), state.singleGas.end())) &&
         WriteFileAtomically(dir / "RVX.cfg", Bytes(state.multiGas.begin(), state.multiGas.end()));
}

// Rejecting empty, ".", ".." and any '/' keeps the file directly inside firmware/; the folder is
// created on demand.
bool SaveFirmwareFile(const fs::path& dir, const std::string& name, const Bytes& data) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return false;
  std::error_code ec;
  fs::create_directories(dir / "firmware", ec);
  return !ec && WriteFileAtomically(dir / "firmware" / name, data);
}

bool LoadStationState(const fs::path& dir, int deviceType, StationState& state,
                      std::string& error) {
  // State starts as the sample, so any record that is missing or has the wrong size keeps its
  // sample value.
  const StationState sample = SampleStationState(deviceType);
  state = sample;
  std::error_code ec;
  for (const char* sub : {"logs", "certs", "firmware"}) {
    const bool fresh = !fs::exists(dir / sub, ec);
    fs::create_directories(dir / sub, ec);
    if (ec) {
      error = (dir / sub).string() + ": " + ec.message();
      return false;
    }
    // A new state folder starts with the sample files, so there is something to fetch.
    const auto& seed = std::string(sub) == "logs" ? sample.logs : sample.certificates;
    // Only logs and certs are seeded, and only when the subfolder did not exist yet, so a folder
    // the user has emptied stays empty.
    if (fresh && std::string(sub) != "firmware") {
      for (const StationFile& f : seed) {
        if (!WriteFileAtomically(dir / sub / f.name, f.content)) {
          error = (dir / sub / f.name).string() + ": cannot write";
          return false;
        }
      }
    }
  }
  // The results are ignored on purpose: a failed load keeps the sample record.
  LoadRecord(dir / "Docking.cfg", state.docking);
  LoadRecord(dir / "TKL.cfg", state.singleGas);
  LoadRecord(dir / "RVX.cfg", state.multiGas);
  // The sample lists are replaced by what the folders hold, so sample files reach the state only
  // through the seeding above.
  if (!LoadFolder(dir / "logs", state.logs, error) ||
      !LoadFolder(dir / "certs", state.certificates, error)) {
    return false;
  }
  // Writing back creates any missing .cfg from the sample values, so after one successful load all
  // three record files exist.
  if (!SaveStationRecords(dir, state)) {
    error = dir.string() + ": cannot write the records";
    return false;
  }
  return true;
}

}  // namespace ql::station
