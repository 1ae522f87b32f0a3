/*
 * Fills each null service pointer in the caller's WindowServices with a real service owned by
 * RealServices. Pointers the caller already set are left alone, so tests can replace any subset.
 * The timers are never filled here.
 */
#include "app/window_services.h"

#include "app/certificate_printer.h"
#include "app/qt_dialogs.h"

namespace ql::app {

RealServices::RealServices(WindowServices& services) {
  if (services.messages == nullptr) {
    m_messages = std::make_unique<MessageBoxPresenter>();
    services.messages = m_messages.get();
  }
  if (services.choosers == nullptr) {
    m_choosers = std::make_unique<DialogChoosers>();
    services.choosers = m_choosers.get();
  }
  if (services.printer == nullptr) {
    m_printer = std::make_unique<QtCertificatePrinter>();
    services.printer = m_printer.get();
  }
  if (services.mountCheck == nullptr) {
    m_mountCheck = std::make_unique<usbdisk::SystemMountCheck>();
    services.mountCheck = m_mountCheck.get();
  }
  // The wall clock is a member rather than a heap object, so the pointer stays valid exactly as
  // long as this object.
  if (services.wallClock == nullptr) services.wallClock = &m_wallClock;
}

}  // namespace ql::app
