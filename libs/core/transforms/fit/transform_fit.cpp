#include "core/transforms/fit/transform_fit.h"

#include <array>

#include "base/check.h"
#include "base/utf8.h"
#include "core/transforms/fit/text_class.h"
#include "core/transforms/transform_catalogue.h"

namespace qm {
namespace {

using enum TransformId;
using Set = std::uint64_t;

constexpr Set bit(TransformId id) { return Set{1} << static_cast<unsigned>(id); }

constexpr Set kWordCase = bit(CamelCase) | bit(PascalCase) | bit(SnakeCase) | bit(KebabCase);
// trimLines is no line transform here: trimming suits a single line as well.
constexpr Set kLines = bit(LineEndingsCrlf) | bit(LineEndingsLf) | bit(DedupeLines) | bit(SortLines) | bit(NumberLines);

// For a transform that changes the text: suited and misfit ones by class; all others are plain.
struct ClassGrades {
  TextClass text_class;
  Set suited;
  Set misfit;
};

constexpr ClassGrades kClassGrades[] = {
    {TextClass::SeveralLines, kLines | bit(TrimLines), 0},
    {TextClass::Json, bit(JsonPretty) | bit(JsonMinify), kWordCase | bit(PathSwap)},
    {TextClass::Jwt, bit(JwtDecode), kWordCase | kLines | bit(PathSwap)},
    {TextClass::Number, bit(NumberToDecimal) | bit(NumberToHex) | bit(NumberToBinary), kWordCase | kLines | bit(PathSwap)},
    {TextClass::WebAddress, bit(QrEncode), kWordCase | kLines | bit(PathSwap)},
    {TextClass::Path, bit(PathSwap), kWordCase | kLines},
    {TextClass::Base64, bit(Base64Decode), kWordCase | kLines | bit(PathSwap)},
    {TextClass::Hex, bit(HexDecode), kWordCase | kLines | bit(PathSwap)},
    {TextClass::Escaped, bit(UnicodeUnescape), kLines | bit(PathSwap)},
    {TextClass::Plain, 0, kLines | bit(PathSwap)},
};

const ClassGrades& grades_of(TextClass text_class) {
  for (const ClassGrades& grades : kClassGrades) {
    if (grades.text_class == text_class) return grades;
  }
  QM_CHECK(false, "every text class has its grades");
  return kClassGrades[0];
}

// What the grading asks of every trial.
struct Trial {
  const Transformer& transformer;
  std::string_view text;
  bool valid_utf8;  // checked once for all trials

  TransformOutput run(TransformId id) const {
    return valid_utf8 ? transformer.transform_apply_to_utf8(id, text) : transformer.transform_apply(id, text);
  }
};

FitGrade grade_by_trial(const Trial& trial, TransformId id, const ClassGrades& grades) {
  const std::string_view text = trial.text;
  TransformOutput out = trial.run(id);
  if (!out.ok) return FitGrade::Misfit;
  if (!out.png && out.text == text) return FitGrade::Unchanged;
  if (grades.suited & bit(id)) return FitGrade::Suited;
  if (grades.misfit & bit(id)) return FitGrade::Misfit;
  return FitGrade::Plain;
}

FitGrade grade(const Trial& trial, const CatalogueEntry& entry, bool has_rich_formats, const ClassGrades& grades) {
  switch (entry.input) {
    case TransformInputKind::Image:
    case TransformInputKind::Files: return FitGrade::Misfit;
    case TransformInputKind::Nothing: return FitGrade::Plain;
    case TransformInputKind::Text: break;
  }
  if (entry.id == PlainText) return has_rich_formats ? FitGrade::Plain : FitGrade::Unchanged;
  return grade_by_trial(trial, entry.id, grades);
}

constexpr std::array<std::string_view, 4> kGradeNames{"suited", "plain", "misfit", "unchanged"};

}  // namespace

std::string_view fit_grade_name(FitGrade grade) {
  auto index = static_cast<std::size_t>(grade);
  QM_CHECK(index < kGradeNames.size(), "fit grade out of range");
  return kGradeNames[index];
}

std::vector<std::pair<TransformId, FitGrade>> transforms_that_fit(const Transformer& transformer,
                                                                  std::string_view text,
                                                                  bool has_rich_formats) {
  const ClassGrades& grades = grades_of(text_class(text));
  const Trial trial{transformer, text, !utf8_error(text)};
  std::vector<std::pair<TransformId, FitGrade>> fits;
  fits.reserve(kTransformCount);
  for (const CatalogueEntry& entry : transform_catalogue())
    fits.emplace_back(entry.id, grade(trial, entry, has_rich_formats, grades));
  return fits;
}

}  // namespace qm
