#include "core/bundle/export_file.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include "core/bundle/bundle_json.h"

namespace qm {
namespace {

constexpr std::string_view kPassword = "correct horse";
// Files whose opening is checked byte by byte are sealed cheaply; the costs come from the header.
constexpr ExportCosts kCheap{.memory_kib = 64, .passes = 1, .lanes = 1};

Bundle sample_bundle() {
  Bundle bundle;
  bundle.exported_at = 1'740'817'800'000;
  bundle.device = "Office PC";
  bundle.collections = {"Work"};
  BundleClip clip;
  clip.content = "Dear Sir or Madam";
  clip.created_at = bundle.exported_at - 60'000;
  clip.saved = true;
  clip.collections = {"Work"};
  bundle.clips = {clip};
  return bundle;
}

std::string json_of(const Bundle& bundle) {
  std::string text;
  write_bundle_json(bundle, text);
  return text;
}

Bytes cheap_file(const Bundle& bundle = sample_bundle()) {
  auto file = export_bundle_write(bundle, kPassword, kCheap);
  EXPECT_TRUE(file);
  return file.value_or(Bytes{});
}

// A file of the cheap costs around any plaintext, sealed as the writer seals.
Bytes seal_plaintext(std::string_view plain) {
  Bytes file = cheap_file();
  file.resize(kExportHeaderSize + plain.size() + kExportTagSize);
  auto key = derive_export_key(kPassword, ByteView(file).subspan(23, 16), kCheap);
  EXPECT_TRUE(key);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key->data(), file.data() + 39), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, nullptr, &n, file.data(), static_cast<int>(kExportHeaderSize)), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, file.data() + kExportHeaderSize, &n,
                              reinterpret_cast<const std::uint8_t*>(plain.data()), static_cast<int>(plain.size())),
            1);
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, file.data() + kExportHeaderSize + plain.size(), &n), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, file.data() + kExportHeaderSize + plain.size()), 1);
  EVP_CIPHER_CTX_free(ctx);
  return file;
}

TransferError::Kind kind_of(const std::expected<Bundle, TransferError>& opened) {
  EXPECT_FALSE(opened);
  return opened ? TransferError::Kind::Unreadable : opened.error().kind;
}

TEST(ExportFile, ANewExportHasTheFixedHeaderAndOpensWithItsPassword) {
  const Bundle bundle = sample_bundle();
  auto first = export_bundle_write(bundle, kPassword);
  auto second = export_bundle_write(bundle, kPassword);
  ASSERT_TRUE(first && second);
  const Bytes fixed = {'Q', 'U', 'I', 'L', 'L', 'M', 'E', 'R', 'E', 1, 1, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(Bytes(first->begin(), first->begin() + 23), fixed);
  EXPECT_EQ(first->size(), 51 + json_of(bundle).size() + 16);
  // Fresh salt, nonce and so ciphertext each time; both open.
  for (auto [from, to] : {std::pair{23, 39}, std::pair{39, 51}, std::pair{51, 51 + 16}})
    EXPECT_NE(Bytes(first->begin() + from, first->begin() + to), Bytes(second->begin() + from, second->begin() + to));
  for (const Bytes& file : {*first, *second}) {
    auto opened = export_file_open(file, kPassword);
    ASSERT_TRUE(opened) << export_error_text(opened.error());
    EXPECT_EQ(*opened, bundle);
  }
}

TEST(ExportFile, AFieldTargetMakesItVersionTwo) {
  Bundle bundle = sample_bundle();
  bundle.clips[0].assignments.push_back({AssignmentTarget{AssignmentTarget::Site{"a.example"}}, {}, {}});
  EXPECT_EQ(cheap_file(bundle)[9], 1);
  AssignmentTarget::Field field;
  field.app = "Outlook";
  field.process = "OUTLOOK";
  bundle.clips[0].assignments.push_back({AssignmentTarget{field}, {}, {}});
  const Bytes file = cheap_file(bundle);
  EXPECT_EQ(file[9], 2);
  auto opened = export_file_open(file, kPassword);
  ASSERT_TRUE(opened) << export_error_text(opened.error());
  EXPECT_EQ(*opened, bundle);
}

TEST(ExportFile, ThePasswordCountsUnicodeScalarValues) {
  struct Case {
    std::string password;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"seven77", false},
      {"äöüßéèê", false},  // seven letters in fourteen bytes
      {"😀😀😀😀😀😀😀😀", true},
      {"        ", true},
      {"e\u0301e\u0301e\u0301e\u0301", true},  // four accented letters of two scalar values each
      {"", false},
  };
  for (const Case& c : cases) {
    auto file = export_bundle_write(sample_bundle(), c.password, kCheap);
    EXPECT_EQ(file.has_value(), c.accepted) << c.password;
    if (!c.accepted) {
      ASSERT_FALSE(file);
      EXPECT_EQ(file.error(), (TransferError{TransferError::Kind::PasswordTooShort, ""}));
      EXPECT_EQ(export_error_text(file.error()), "the password is shorter than 8 characters");
    }
  }
}

TEST(ExportFile, TheHeaderIsCheckedInItsOrder) {
  auto header = [](std::uint8_t version, std::uint8_t kdf, std::uint32_t memory, std::uint32_t passes,
                   std::uint32_t lanes) {
    Bytes file = cheap_file();
    file[9] = version;
    file[10] = kdf;
    for (int i = 0; i < 4; ++i) {
      file[11 + i] = static_cast<std::uint8_t>(memory >> (8 * i));
      file[15 + i] = static_cast<std::uint8_t>(passes >> (8 * i));
      file[19 + i] = static_cast<std::uint8_t>(lanes >> (8 * i));
    }
    return file;
  };
  using K = TransferError::Kind;
  struct Case {
    std::string name;
    Bytes file;
    std::optional<K> error;
  };
  Bytes other_magic = cheap_file();
  other_magic[0] = 'P';
  const Bytes valid = cheap_file();
  const std::vector<Case> cases = {
      {"50 bytes", Bytes(valid.begin(), valid.begin() + 50), K::NotAnExport},
      {"another magic", other_magic, K::NotAnExport},
      {"a zip archive", to_bytes(std::string("PK\x03\x04") + std::string(100, '\0')), K::NotAnExport},
      {"version 3 with kdf 0", header(3, 0, 64, 1, 1), K::TooNew},
      {"version 255", header(255, 1, 64, 1, 1), K::TooNew},
      {"version 0", header(0, 1, 64, 1, 1), K::NotAnExport},
      {"kdf 2", header(1, 2, 64, 1, 1), K::NotAnExport},
      {"memory 1048577", header(1, 1, 1048577, 1, 1), K::NotAnExport},
      {"passes 17", header(1, 1, 64, 17, 1), K::NotAnExport},
      {"lanes 17", header(1, 1, 64, 1, 17), K::NotAnExport},
      {"the limits themselves", header(2, 1, 1048576, 16, 16), std::nullopt},
      {"memory 4", header(1, 1, 4, 1, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    auto costs = read_export_header(c.file);
    EXPECT_EQ(costs ? std::nullopt : std::optional(costs.error().kind), c.error) << c.name;
  }
  // Costs within the limits that Argon2id refuses are no export this version reads.
  for (const Bytes& file : {header(1, 1, 4, 1, 1), header(1, 1, 64, 0, 1), header(1, 1, 64, 1, 0)})
    EXPECT_EQ(kind_of(export_file_open(file, kPassword)), K::NotAnExport);
}

TEST(ExportFile, AnyChangeOfTheSealedBytesOrHeaderIsTheWrongPassword) {
  const Bytes file = cheap_file();
  using K = TransferError::Kind;
  EXPECT_EQ(kind_of(export_file_open(file, "correct horsE")), K::WrongPassword);
  for (std::size_t at : {std::size_t{23}, std::size_t{38}, std::size_t{39}, std::size_t{50}, std::size_t{51},
                         file.size() - 17, file.size() - 16, file.size() - 1}) {
    Bytes changed = file;
    changed[at] ^= 0x10;
    EXPECT_EQ(kind_of(export_file_open(changed, kPassword)), K::WrongPassword) << at;
  }
  Bytes version_two = file;
  version_two[9] = 2;
  EXPECT_EQ(kind_of(export_file_open(version_two, kPassword)), K::WrongPassword);
  // Nothing, or less than a tag, after the header.
  EXPECT_EQ(kind_of(export_file_open(ByteView(file).first(51), kPassword)), K::WrongPassword);
  EXPECT_EQ(kind_of(export_file_open(ByteView(file).first(51 + 15), kPassword)), K::WrongPassword);
}

TEST(ExportFile, ThePasswordIsTakenAsTypedWithoutNormalising) {
  const std::string decomposed = "Cafe\u0301 au lait";
  const std::string composed = "Caf\u00e9 au lait";
  auto file = export_bundle_write(sample_bundle(), decomposed, kCheap);
  ASSERT_TRUE(file);
  EXPECT_EQ(kind_of(export_file_open(*file, composed)), TransferError::Kind::WrongPassword);
  EXPECT_TRUE(export_file_open(*file, decomposed));
  // No rule applies when opening: a short password that sealed nothing is just wrong.
  EXPECT_EQ(kind_of(export_file_open(*file, "")), TransferError::Kind::WrongPassword);
}

TEST(ExportFile, ContentThatOpensButDoesNotReadIsUnreadableWithItsPlace) {
  auto opened = export_file_open(seal_plaintext(R"({"exportedAt":"2025-03-01T08:30:00Z",
"collections":[],"clips":[]})"),
                                 kPassword);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, TransferError::Kind::Unreadable);
  EXPECT_EQ(export_error_text(opened.error()),
            "the file's content cannot be read: missing field `device` at line 2 column 28");
  auto trailing = export_file_open(seal_plaintext(json_of(sample_bundle()) + "x"), kPassword);
  ASSERT_FALSE(trailing);
  EXPECT_TRUE(trailing.error().detail.starts_with("trailing characters at line 1")) << trailing.error().detail;
  EXPECT_TRUE(export_file_open(seal_plaintext(json_of(sample_bundle()) + " \n\t"), kPassword));
}

TEST(ExportFile, TheKeyIsArgon2idAsASecondImplementationDerivesIt) {
  ASSERT_GE(sodium_init(), 0);
  const Bytes salt = to_bytes("sixteen byte sal");
  for (std::string_view password : {std::string_view("correct horse"), std::string_view("😀 ü")}) {
    auto ours = derive_export_key(password, salt, {.memory_kib = 1024, .passes = 3, .lanes = 1});
    ASSERT_TRUE(ours) << ours.error();
    ExportKey theirs{};
    ASSERT_EQ(crypto_pwhash(theirs.data(), theirs.size(), password.data(), password.size(), salt.data(), 3,
                            1024 * 1024, crypto_pwhash_ALG_ARGON2ID13),
              0);
    EXPECT_EQ(*ours, theirs) << password;
  }
  EXPECT_FALSE(derive_export_key("x", salt, {.memory_kib = 4, .passes = 1, .lanes = 1}));
}

TEST(ExportFile, AFileOfSeveralLanesOpens) {
  for (std::uint32_t lanes : {2u, 16u}) {
    auto file = export_bundle_write(sample_bundle(), kPassword, {.memory_kib = 8 * lanes, .passes = 1, .lanes = lanes});
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)[19], lanes);
    auto opened = export_file_open(*file, kPassword);
    ASSERT_TRUE(opened) << export_error_text(opened.error());
    EXPECT_EQ(*opened, sample_bundle());
  }
}

TEST(ExportFile, LargeClipsAndTextThatIsNoUtf8SealAndOpen) {
  Bundle bundle = sample_bundle();
  bundle.clips[0].content = std::string(2 * 1024 * 1024, 'a') + "\x01\x1f end";
  BundleClip broken = bundle.clips[0];
  // A lone surrogate as some programs encode one, and a cut sequence: written repaired.
  broken.content = "before \xED\xA0\x80 after \xC3";
  bundle.clips.push_back(broken);
  auto opened = export_file_open(cheap_file(bundle), kPassword);
  ASSERT_TRUE(opened) << export_error_text(opened.error());
  ASSERT_EQ(opened->clips.size(), 2u);
  EXPECT_EQ(opened->clips[0].content, bundle.clips[0].content);
  EXPECT_EQ(opened->clips[1].content, "before \uFFFD\uFFFD\uFFFD after \uFFFD");
}

TEST(ExportFile, ErrorTexts) {
  using K = TransferError::Kind;
  EXPECT_EQ(export_error_text({K::NotAnExport, ""}), "not a Quillmere export file");
  EXPECT_EQ(export_error_text({K::TooNew, ""}), "the file was made by a newer Quillmere");
  EXPECT_EQ(export_error_text({K::WrongPassword, ""}), "the password is wrong, or the file was changed");
  EXPECT_EQ(export_error_text({K::Unreadable, "sealing failed"}), "the file's content cannot be read: sealing failed");
}

}  // namespace
}  // namespace qm
