#pragma once
// The record page of a type, built on a fake host and enabled, for the tests that run the
// same case over the three record pages.

#include <memory>

#include "pages/docking_tab.h"
#include "pages/multi_gas_tab.h"
#include "pages/single_gas_tab.h"
#include "tests/pages/fake_host.h"

namespace ql::testsupport {

inline std::unique_ptr<pages::RecordPage> NewRecordPage(RecordType type, FakeHost& host) {
  std::unique_ptr<pages::RecordPage> page;
  switch (type) {
    case RecordType::Docking:
      page = std::make_unique<pages::cDlgDockingTab>(host);
      break;
    case RecordType::SingleGas:
      page = std::make_unique<pages::cDlgYBRTab>(host);
      break;
    case RecordType::MultiGas:
      page = std::make_unique<pages::cDlgHWRTab>(host);
      break;
  }
  page->EnablePage(true);
  return page;
}

}  // namespace ql::testsupport
