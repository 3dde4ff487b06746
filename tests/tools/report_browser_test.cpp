// The field-check report as a customer sees it: rendered by a real browser
// (headless Chromium, installed by scripts/setup) to a picture and printed
// to PDF, whose text (pdftotext) must hold what the report states.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/tools/tool_test_util.h"
#include "tools/field_check/field_report.h"

namespace {

// Runs a shell command with its output kept in `log`; true on exit code 0.
bool runLogged(const std::string& command, const std::string& log) {
  return std::system((command + " >'" + log + "' 2>&1").c_str()) == 0;
}

// The browser without anything that would reach the network or an
// earlier profile; the sandbox cannot start as root.
std::string chromium(const tcsupport::TempDir& dir, const std::string& action,
                     const std::string& page) {
  static int runs = 0;
  std::string command = "HOME='" + dir.file("home") + "' timeout 180 chromium --headless";
  if (::geteuid() == 0) command += " --no-sandbox";
  command +=
      " --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
      " --disable-sync --user-data-dir='" +
      dir.file("profile-" + std::to_string(++runs)) + "' " + action + " 'file://" + page +
      "'";
  return command;
}

tctools::FieldReport sampleReport(int failingTargets) {
  tctools::FieldReport r;
  r.device = "LT06021";
  r.prm = "/site/tracker <a&b>.prm";
  r.survey = "hall-3.tsv";
  r.generated = "2027-01-04 02:00 UTC";
  r.observations = 16;
  const float file[6] = {0.001235f, 0.0152f, -0.0067f, 0.00085f, -0.00042f, 0.01235f};
  const float estimate[6] = {0.0015351f, 0.01721f, -0.00822f, 0.0006512f, -0.0002689f, 0.01331f};
  for (int k = 0; k < 6; ++k) {
    r.fileRzt[k] = file[k];
    r.result.rzt[k] = estimate[k];
    r.result.uncertainty[k] = k % 3 == 0 ? 0.0000123 : 0.00042;
    for (int j = 0; j < 6; ++j) r.result.correlation[k * 6 + j] = k == j ? 1.0 : -0.25;
  }
  r.result.status = 0;
  r.result.iterations = 4;
  for (int t = 0; t < 8; ++t) {
    tctools::SurveyTarget target;
    target.target = 101 + t;
    target.distanceMm = 2000.0 + 3000.0 * t;
    target.elevationDeg = -20.0 + 8.0 * t;
    target.beforeMm = 0.08 + 0.01 * t;
    target.afterMm = t < failingTargets ? 0.5 : 0.004;
    r.targets.push_back(target);
    r.result.targets.push_back(target.target);
    r.result.twoFaceBeforeMm.push_back(target.beforeMm);
    r.result.twoFaceAfterMm.push_back(target.afterMm);
  }
  r.mpe = tctools::MaxPermissibleError{15.0, 6.0};
  return r;
}

TEST(FieldReportInBrowser, RendersAndPrintsTheValuesTheVerdictAndTheFiles) {
  tcsupport::TempDir dir;
  const tctools::FieldReport report = sampleReport(2);
  const std::string html = tctools::fieldReportHtml(report);
  // Self-contained: nothing to run, nothing to fetch.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("href="), std::string::npos);
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  const std::string page = dir.file("report.html");
  tcsupport::writeFile(page, html);

  const std::string png = dir.file("report.png");
  ASSERT_TRUE(runLogged(chromium(dir, "--screenshot='" + png + "' --window-size=1100,2600", page),
                        dir.file("png.log")))
      << tcsupport::readFile(dir.file("png.log"));
  const std::string picture = tcsupport::readFile(png);
  ASSERT_GT(picture.size(), 8u);
  EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // A blank or unstyled page compresses to a few kilobytes; the tables and
  // the two plots make it far larger.
  EXPECT_GT(picture.size(), 60000u);

  const std::string pdf = dir.file("report.pdf");
  ASSERT_TRUE(runLogged(chromium(dir, "--print-to-pdf='" + pdf + "'", page), dir.file("pdf.log")))
      << tcsupport::readFile(dir.file("pdf.log"));
  const std::string text = dir.file("report.txt");
  ASSERT_TRUE(runLogged("pdftotext -layout '" + pdf + "' '" + text + "'", dir.file("txt.log")))
      << tcsupport::readFile(dir.file("txt.log"));
  const std::string printed = tcsupport::readFile(text);
  for (const char* shown :
       {// the six estimates, their uncertainties and one change
        "0.0015351", "0.01721", "-0.00822", "0.0006512", "-0.0002689", "0.01331", "0.0000123",
        "0.00042", "+0.0003001",
        // the tracker, the files (as given, not as HTML), the verdict
        "LT06021", "/site/tracker <a&b>.prm", "hall-3.tsv", "FAIL: 2 of 8 targets",
        // the plots' own text
        "two-face error", "distance (m)", "108"}) {
    EXPECT_NE(printed.find(shown), std::string::npos) << "missing '" << shown << "' in\n"
                                                      << printed;
  }
}

}  // namespace
