// What the program exports to the libraries it loads. The window shell's module takes the
// program's own functions from it; nothing else may be exported: the toolkit's libraries would
// bind their own copies of the standard library's templates to the program's (in a sanitizer
// build, instrumented ones that check objects of a library built without type information).

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <elf.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_process.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

struct DynamicSymbol {
  std::string name;  // demangled, without the version
  bool defined = false;
  bool copied = false;  // a library's variable the program holds a copy of
};

template <class T>
std::optional<T> read_at(const std::string& file, std::size_t offset) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
  T out;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return out;
}

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// The dynamic symbol table of a 64-bit ELF file, with the variables the dynamic linker copies
// into it; none when the file is not one.
std::optional<std::vector<DynamicSymbol>> dynamic_symbols(const fs::path& path) {
  // In one read: a sanitizer build's program is over 100 MB, too much to take a byte at a time.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  std::string file(size, '\0');
  std::ifstream in(path, std::ios::binary);
  if (!in.read(file.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  const auto header = read_at<Elf64_Ehdr>(file, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
    return std::nullopt;
  std::vector<Elf64_Shdr> sections;
  for (std::size_t i = 0; i < header->e_shnum; ++i) {
    const auto section = read_at<Elf64_Shdr>(file, header->e_shoff + i * sizeof(Elf64_Shdr));
    if (!section) return std::nullopt;
    sections.push_back(*section);
  }
  std::optional<std::size_t> table;
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i].sh_type == SHT_DYNSYM) table = i;
  if (!table || sections[*table].sh_link >= sections.size()) return std::nullopt;
  const Elf64_Shdr& symbols = sections[*table];
  const Elf64_Shdr& names = sections[symbols.sh_link];

  std::set<std::size_t> copied;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_RELA || section.sh_link != *table) continue;
    for (std::size_t at = 0; at + sizeof(Elf64_Rela) <= section.sh_size; at += sizeof(Elf64_Rela)) {
      const auto rela = read_at<Elf64_Rela>(file, section.sh_offset + at);
      if (rela && ELF64_R_TYPE(rela->r_info) == R_X86_64_COPY) copied.insert(ELF64_R_SYM(rela->r_info));
    }
  }
  std::vector<DynamicSymbol> out;
  for (std::size_t i = 1; i * sizeof(Elf64_Sym) < symbols.sh_size; ++i) {
    const auto symbol = read_at<Elf64_Sym>(file, symbols.sh_offset + i * sizeof(Elf64_Sym));
    if (!symbol || symbol->st_name >= names.sh_size) return std::nullopt;
    const char* name = file.data() + names.sh_offset + symbol->st_name;
    if (*name == '\0' || ELF64_ST_BIND(symbol->st_info) == STB_LOCAL) continue;
    out.push_back(DynamicSymbol{demangled(name), symbol->st_shndx != SHN_UNDEF, copied.contains(i)});
  }
  return out;
}

// The program's own: a name in its namespace, or a table, type or guard of one of its types.
bool names_the_program(const std::string& name) {
  for (std::size_t at = name.find("qm::"); at != std::string::npos; at = name.find("qm::", at + 1)) {
    if (at == 0) return true;
    const unsigned char before = static_cast<unsigned char>(name[at - 1]);
    if (!std::isalnum(before) && before != '_') return true;
  }
  return false;
}

class ProgramExports : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = testing::quillmere_program();
    if (!found) GTEST_SKIP() << "the program is not built beside the tests";
    program_ = *found;
  }
  fs::path program_;
};

TEST_F(ProgramExports, OnlyTheProgramsOwnFunctionsAreExported) {
  for (const fs::path& binary : {program_, program_.parent_path() / "quillmere-window-shell.so"}) {
    const auto symbols = dynamic_symbols(binary);
    ASSERT_TRUE(symbols) << binary << " is no 64-bit ELF file";
    std::size_t own = 0;
    for (const DynamicSymbol& symbol : *symbols) {
      if (!symbol.defined || symbol.copied || symbol.name == "quillmere_window_shell") continue;
      if (names_the_program(symbol.name)) {
        ++own;
        continue;
      }
      ADD_FAILURE() << binary.filename() << " exports what is not the program's own: " << symbol.name;
    }
    EXPECT_GT(own, 0u) << binary.filename();
  }
}

TEST_F(ProgramExports, TheWindowShellsModuleFindsWhatItTakesFromTheProgram) {
  const auto program = dynamic_symbols(program_);
  const auto module = dynamic_symbols(program_.parent_path() / "quillmere-window-shell.so");
  ASSERT_TRUE(program && module);
  std::set<std::string> exported;
  for (const DynamicSymbol& symbol : *program)
    if (symbol.defined) exported.insert(symbol.name);
  std::size_t taken = 0;
  for (const DynamicSymbol& symbol : *module) {
    if (symbol.defined || !names_the_program(symbol.name)) continue;
    ++taken;
    EXPECT_TRUE(exported.contains(symbol.name)) << "the module needs, and the program hides: " << symbol.name;
  }
  EXPECT_GT(taken, 0u);
}

}  // namespace
}  // namespace qm::app
