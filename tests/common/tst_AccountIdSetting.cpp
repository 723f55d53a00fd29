/*
 * Checks that an account ID is stored when focus moves to another control but not elsewhere, and
 * pins both error texts exactly.
 */
#include "AccountIdSetting.h"

#include <gtest/gtest.h>

TEST(AccountIdSetting, OnlyAMoveToAnotherControlStores)
{
    EXPECT_TRUE(StoresAccountIdOnFocusLoss(FocusTarget::AnotherControl));
    EXPECT_FALSE(StoresAccountIdOnFocusLoss(FocusTarget::Elsewhere));
}

TEST(AccountIdSetting, ErrorTextsNameTheValue)
{
    EXPECT_EQ(AccountIdWrongTypeText(), "'AccountId' のデータ型が不正です.");
    EXPECT_EQ(AccountIdStoreFailedText(), "'AccountId' の設定に失敗しました.");
}
