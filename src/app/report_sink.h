#pragma once
// Where the report lines go: standard output for "-", a file, or nowhere.
#include <fstream>
#include <iostream>

#include "app/options.h"
#include "app/session.h"

namespace zt {

struct ReportSink {
  std::ofstream file;
  std::ostream* out = nullptr;
  /// Opens --report's target and hands every `report` action's line to it.
  ReportSink(const Options& o, Session& session) {
    if (o.report_file == "-") {
      out = &std::cout;
    } else if (!o.report_file.empty()) {
      file.open(o.report_file);
      if (!file) throw UsageError("cannot write the report to '" + o.report_file + "'");
      out = &file;
    }
    if (out) session.on_report = [this](const nlohmann::json& r) { *out << r.dump() << '\n' << std::flush; };
  }
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;
  /// The last line, at the end of the run.
  void Last(Session& session) {
    if (out) *out << session.Report().dump() << '\n' << std::flush;
  }
};

}  // namespace zt
