// Parameter tables for the fly-calibration tests: the fixture table and
// small edits of it, and the CR LF form the library reads like LF.
#ifndef TRACKERCOMP_TESTS_ADMFLY_FLY_TABLES_H
#define TRACKERCOMP_TESTS_ADMFLY_FLY_TABLES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admfly/adm_parameter_table.h"
#include "support/test_support.h"

namespace flytest {

inline std::string fixtureTable() {
  return tcsupport::readFile(std::string(TRACKERCOMP_TEST_DATA_DIR) + "/admfly/fly_table.xml");
}

// `xml` with the first occurrence of `from` replaced; fails the test when
// `from` is not there, so that an edit can never silently do nothing.
inline std::string edited(std::string xml, const std::string& from, const std::string& to) {
  const std::size_t at = xml.find(from);
  EXPECT_NE(at, std::string::npos) << "not in the table: " << from;
  if (at != std::string::npos) xml.replace(at, from.size(), to);
  return xml;
}

// The fixture with stored points (comma-separated, so that a rewrite by the
// calibration, which uses spaces, is visible).
inline std::string tableWithPoints(const std::string& ifm, const std::string& adm,
                                   const std::string& error) {
  std::string xml = fixtureTable();
  xml = edited(xml, "<IfmDistance></IfmDistance>", "<IfmDistance>" + ifm + "</IfmDistance>");
  xml = edited(xml, "<AdmDistance></AdmDistance>", "<AdmDistance>" + adm + "</AdmDistance>");
  xml = edited(xml, "<RelativeError></RelativeError>",
               "<RelativeError>" + error + "</RelativeError>");
  return xml;
}

inline std::string tableWithThreePoints() {
  return tableWithPoints("1000,5000,9000", "1000.41,5000.45,9000.38", "0.01,0.05,-0.02");
}

// Values of a list element of a saved table file.
inline std::vector<double> listInFile(const std::string& path, const char* element) {
  CAdmParameterTable table;
  std::vector<double> values;
  EXPECT_EQ(table.Load(path.c_str()), 1);
  ParseList(table.GetText(element), values);
  return values;
}

inline int attributeInFile(const std::string& path, const char* element) {
  CAdmParameterTable table;
  int value = -99;
  EXPECT_EQ(table.Load(path.c_str()), 1);
  EXPECT_EQ(table.GetIntAttribute(element, "disable", &value), 1);
  return value;
}

}  // namespace flytest

#endif
