// The extensions' column comparator.
#include "admin/common/list_compare.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/console/items.h"

namespace zv::console::ext {
namespace {

std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

int order(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

template <class T>
int order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool IsNumericText(const std::string& raw, double& value) {
  std::string text = trimmed(raw);
  if (text.empty()) return false;
  bool digit = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
    else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return false;
  }
  if (!digit) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

bool IsDateText(const std::string& raw, long long& ordinal) {
  std::string text = trimmed(raw);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  bool withTime = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6 &&
                  static_cast<size_t>(used) == text.size() && text.size() == 19;
  bool dateOnly = !withTime && text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3 &&
                  used == 10;
  if (!withTime && !dateOnly) return false;
  if (text[4] != '-' || text[7] != '-') return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  ordinal = ((((static_cast<long long>(y) * 12 + mo) * 31 + d) * 24 + h) * 60 + mi) * 60 + s;
  return true;
}

void CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) {
  const auto& columns = view.listView().columns;
  if (column < 1 || column > static_cast<int>(columns.size())) return;
  const std::string& key = columns[static_cast<size_t>(column - 1)].key;
  const std::string x = a.isScopeItem() ? a.label() : a.cell(column);
  const std::string y = b.isScopeItem() ? b.label() : b.cell(column);
  switch (key.empty() ? ' ' : key[0]) {
    case 'n': {
      double u = 0, v = 0;
      result = IsNumericText(x, u) && IsNumericText(y, v) ? order(u, v) : -1;
      break;
    }
    case 'd': {
      long long u = 0, v = 0;
      result = IsDateText(x, u) && IsDateText(y, v) ? order(u, v) : -1;
      break;
    }
    case 't': result = order(keyForm(x).compare(keyForm(y))); break;
    default: break;
  }
}

}  // namespace zv::console::ext
