#pragma once
// Key files as the home list's import reads them (common/line_file.hpp, common/key_line.hpp,
// common/key_source.hpp), under the names the home page's code uses.
#include "features/common/key_line.hpp"
#include "features/common/key_source.hpp"
#include "features/common/line_file.hpp"
#include "features/common/text_fields.hpp"

namespace home {

using common::kLineBufferSize;
using common::parseKeyLine;
using common::ReadKeySource;
using common::ReadLines;
using common::ReadLinesResult;
using common::splitFields;
using common::trimSpace;

}  // namespace home
