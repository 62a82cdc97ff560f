// The page's Relations section: every relation an entry, trivial ones marked,
// dumped tables named as code, the statistic plotted beside its field.
#include <gtest/gtest.h>

#include "analysis/relation_finder.h"
#include "output/relation_section.h"
#include "relation_fixture.h"

TEST(RelationSection, MarksTrivialRelations) {
  const irreport::Capture cap = relfx::constantArraysCapture();
  const auto found = irreport::findRelationFindings(cap);
  ASSERT_EQ(found.relations.size(), 6u);
  const std::string html = irreport::relationsHtml(cap, found);
  EXPECT_NE(html.find("data-count=\"6\""), std::string::npos);
  EXPECT_NE(html.find("data-trivial=\"1\""), std::string::npos);
}

TEST(RelationSection, TablesAsCodeAndTheStatisticBesideTheField) {
  const irreport::Capture cap = relfx::pipelineCapture(1, 6, 160, 120);
  const std::string html = irreport::relationsHtml(cap, irreport::findRelationFindings(cap));
  EXPECT_NE(html.find("; T matches <code>lut</code>"), std::string::npos);
  EXPECT_NE(html.find("; P matches <code>pal</code> at "), std::string::npos);
  EXPECT_EQ(html.find('`'), std::string::npos);
  EXPECT_EQ(html.find("&gt;&gt; 0]"), std::string::npos);
  // The statistic relation's plot has both series.
  const size_t at = html.find("data-kind=\"scalar-statistic\" data-target=\"win.comp_off\" data-source=\"raw\"");
  ASSERT_NE(at, std::string::npos);
  const std::string entry = html.substr(at, html.find("</li>", at) - at);
  EXPECT_NE(entry.find("data-series=\"win.comp_off\""), std::string::npos);
  EXPECT_NE(entry.find("(raw)\""), std::string::npos) << entry.substr(0, 400);
}
