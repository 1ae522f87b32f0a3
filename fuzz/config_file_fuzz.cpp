// Arbitrary configuration files on a drive through the three loaders and their page
// conversions, as USB disk mode's Read does them.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/drive_layout.h"
#include "records/config_files.h"

namespace {

namespace fs = std::filesystem;

// Drops every message, so what the loaders report about malformed input prints nothing.
class Quiet final : public ql::records::IMessageSink {
 public:
  void ShowMessage(std::string_view) override {}
};

// Made once and never destroyed, so the clean-up at exit can still read it.
const fs::path& Drive() {
  static const auto* root = new fs::path([] {
    // /dev/shm is memory-backed when it exists, so writing three files per input stays off the
    // disk.
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quaylink-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; without a drive no input can be run, so the process
    // stops.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    // std::ofstream creates no folders, so the three config folders must exist before Put writes
    // into them.
    for (const char* folder : {"Config/Docking", "Config/TKL", "Config/RVX"}) {
      fs::create_directories(fs::path(pattern) / folder);
    }
    // Registered inside the one-time initializer, so it runs once and removes the whole temporary
    // tree.
    std::atexit([] { fs::remove_all(Drive()); });
    return fs::path(pattern);
  }());
  return *root;
}

void Put(std::string_view relative, const std::uint8_t* data, std::size_t size) {
  // trunc makes a shorter input replace the longer one before it rather than keep its tail.
  std::ofstream out(ql::io::DrivePath(Drive(), relative), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ql::records;
  Quiet quiet;
  // The same bytes go to all three files, so every loader sees every input.
  Put(ql::io::kDockingCfgPath, data, size);
  Put(ql::io::kSingleGasCfgPath, data, size);
  Put(ql::io::kMultiGasCfgPath, data, size);

  DockingInfoRecord docking;
  DockingPageValues dockingPage;
  // Passing the loader's result through ShowDriveRead covers the reporting path as well as the
  // parse.
  ShowDriveRead(ql::RecordType::Docking, ReadDockingFromDrive(Drive(), docking, dockingPage),
                quiet);
  SingleGasOptionRecord single;
  SingleGasPageValues singlePage;
  ShowDriveRead(ql::RecordType::SingleGas, ReadSingleGasFromDrive(Drive(), single, singlePage),
                quiet);
  MultiGasOptionRecord multi;
  MultiGasPageValues multiPage;
  ShowDriveRead(ql::RecordType::MultiGas, ReadMultiGasFromDrive(Drive(), multi, multiPage), quiet);
  return 0;
}
