// The page's Relations section: every relation an entry, trivial ones marked.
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
