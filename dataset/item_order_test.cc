#include "dataset/item_order.h"

#include <gtest/gtest.h>

// Two items in every transaction and eight in a tenth of them, 100 transactions
// at support 10: a pair is taken as frequent where the product of its supports
// reaches 1,000, so each rare item pairs with both common ones and with no
// other rare one.
TEST(ItemOrder, CommonItemsFirstMultiplyTheEstimatedJoins) {
  std::vector<item_entry> frequent;
  for (std::uint32_t id = 0; id < 10; ++id)
    frequent.push_back({id, id < 2 ? 100u : 10u, id < 2 ? 99u : id});
  // Ascending support: each rare item comes first in two pairs (one join
  // each), the common ones in one pair between them (none).
  std::vector<item_entry> by_support(frequent.begin() + 2, frequent.end());
  by_support.insert(by_support.end(), frequent.begin(), frequent.begin() + 2);
  EXPECT_EQ(estimated_triple_joins(by_support, 10, 100), 8.0);
  // The common items first: 9 and 8 later partners, 36 + 28 joins.
  EXPECT_EQ(estimated_triple_joins(frequent, 10, 100), 64.0);
  // Descending attribute puts them first (8 times the joins); ascending puts
  // them last, as the supports do.
  EXPECT_FALSE(attribute_order_pays(frequent, false, 10, 100));
  EXPECT_TRUE(attribute_order_pays(frequent, true, 10, 100));
  // Where every pair is frequent any order meets the same joins.
  EXPECT_TRUE(attribute_order_pays(frequent, false, 1, 100));
}
