#pragma once
// How the window reaches the records: over the station's link, or as configuration files
// on a USB drive.

namespace ql::app {

enum class TransferMode { Link, UsbDisk };

}  // namespace ql::app
