#pragma once
// Where the report lines go: standard output for "-", a file, or nowhere.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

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
    where = o.report_file == "-" ? "standard output" : "'" + o.report_file + "'";
    if (out) session.on_report = [this](const nlohmann::json& r) { Write(r); };
  }
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;
  /// The last line, at the end of the run.
  void Last(Session& session) {
    if (out) Write(session.Report());
  }

 private:
  // A report that does not arrive (a full disk, a closed pipe, /dev/full) fails the run:
  // whoever reads it would otherwise take a missing line for a run that said nothing.
  void Write(const nlohmann::json& r) {
    errno = 0;
    *out << r.dump() << '\n' << std::flush;
    if (!*out) {
      const int err = errno;
      throw UsageError("cannot write the report to " + where + (err ? std::string(" (") + std::strerror(err) + ")" : ""));
    }
  }
  std::string where;
};

}  // namespace zt
