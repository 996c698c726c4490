#include "os/simulated/simulated_accounts.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/system_errors.h"

namespace qm::os {
namespace {

class AccountsTest : public ::testing::Test {
 protected:
  AccountsTest() {
    desktop_.set_current_user("anna");
    accounts().set_password("anna", "correct horse");
    accounts().set_password("guest", "");
    accounts().set_password("bob", "b0b");
    accounts().sid_of("nopass");  // mentioned, no password set by anyone
  }
  SimulatedAccounts& accounts() { return desktop_.accounts(); }
  std::expected<TokenHandle, std::uint32_t> logon(std::u16string_view user, std::optional<std::u16string_view> domain,
                                                  std::u16string_view password) {
    return accounts().logon_user(user, domain, password, kLogon32LogonInteractive, kLogon32ProviderDefault);
  }

  Desktop desktop_;
};

TEST_F(AccountsTest, LogonAnswersAsTheSystemDoes) {
  struct Case {
    const char* what;
    std::u16string_view user;
    std::optional<std::u16string_view> domain;
    std::u16string_view password;
    std::uint32_t want_error;  // 0: a token
  } cases[] = {
      {"right password", u"anna", std::nullopt, u"correct horse", 0},
      {"name in another case", u"ANNA", std::nullopt, u"correct horse", 0},
      {"computer as domain", u"anna", u"quillmere-pc", u"correct horse", 0},
      {"dot as domain", u"anna", u".", u"correct horse", 0},
      {"name with its domain", u"anna@QUILLMERE-PC", std::nullopt, u"correct horse", 0},
      {"wrong password", u"anna", std::nullopt, u"Correct horse", kErrorLogonFailure},
      {"empty entry for an account with a password", u"anna", std::nullopt, u"", kErrorLogonFailure},
      {"empty entry for an account nobody set a password for", u"nopass", std::nullopt, u"", kErrorLogonFailure},
      {"any entry for an account nobody set a password for", u"nopass", std::nullopt, u"password", kErrorLogonFailure},
      {"unknown account", u"mallory", std::nullopt, u"", kErrorLogonFailure},
      {"another domain", u"anna", u"CORP", u"correct horse", kErrorLogonFailure},
      {"blank password, empty entry", u"guest", std::nullopt, u"", kErrorAccountRestriction},
      {"blank password, something typed", u"guest", std::nullopt, u"x", kErrorLogonFailure},
      {"another account's right password", u"bob", std::nullopt, u"b0b", 0},
  };
  for (const auto& c : cases) {
    auto token = logon(c.user, c.domain, c.password);
    if (c.want_error == 0) {
      ASSERT_TRUE(token) << c.what << ": " << token.error();
      EXPECT_TRUE(accounts().close_handle(*token)) << c.what;
    } else {
      ASSERT_FALSE(token) << c.what;
      EXPECT_EQ(token.error(), c.want_error) << c.what;
    }
  }
  EXPECT_EQ(accounts().open_tokens(), 0u);
}

TEST_F(AccountsTest, BlankPasswordsLogOnWhereTheSystemAllowsThemAndDisabledAccountsNever) {
  accounts().set_blank_password_logons_refused(false);
  auto token = logon(u"guest", std::nullopt, u"");
  ASSERT_TRUE(token);
  EXPECT_EQ(*accounts().get_token_user(*token), accounts().sid_of("guest"));
  accounts().set_disabled("bob", true);
  EXPECT_EQ(logon(u"bob", std::nullopt, u"b0b").error(), kErrorAccountDisabled);
  EXPECT_EQ(logon(u"bob", std::nullopt, u"wrong").error(), kErrorLogonFailure);
  EXPECT_EQ(accounts().logon_user(u"anna", std::nullopt, u"correct horse", 3, 0).error(), kErrorInvalidParameter);
}

TEST_F(AccountsTest, TokensCarryTheirUserAndTheProcessIsTheSignedInUser) {
  auto own = accounts().open_process_token(kTokenQuery);
  ASSERT_TRUE(own);
  EXPECT_EQ(*accounts().get_token_user(*own), accounts().sid_of("anna"));
  auto bob = logon(u"bob", std::nullopt, u"b0b");
  ASSERT_TRUE(bob);
  EXPECT_NE(*accounts().get_token_user(*bob), *accounts().get_token_user(*own));
  EXPECT_EQ(accounts().sid_of("anna").size(), 28u) << "S-1-5-21-a-b-c-rid";
  EXPECT_EQ(accounts().sid_of("anna")[0], 1) << "revision";
  accounts().close_handle(*own);
  EXPECT_EQ(accounts().get_token_user(*own).error(), kErrorInvalidHandle);
  desktop_.set_current_user("bob");
  auto now = accounts().open_process_token(kTokenQuery);
  EXPECT_EQ(*accounts().get_token_user(*now), accounts().sid_of("bob"));
}

TEST_F(AccountsTest, NamesMapToTheirAccountsIds) {
  EXPECT_EQ(*accounts().lookup_account_name(u"anna"), accounts().sid_of("anna"));
  EXPECT_EQ(*accounts().lookup_account_name(u"QUILLMERE-PC\\guest"), accounts().sid_of("guest"));
  EXPECT_EQ(*accounts().lookup_account_name(u"guest@QUILLMERE-PC"), accounts().sid_of("guest"));
  EXPECT_EQ(accounts().lookup_account_name(u"guest@CORP").error(), kErrorNoneMapped);
  EXPECT_EQ(accounts().lookup_account_name(u"CORP\\anna").error(), kErrorNoneMapped);
  EXPECT_EQ(accounts().lookup_account_name(u"mallory").error(), kErrorNoneMapped);
}

}  // namespace
}  // namespace qm::os
