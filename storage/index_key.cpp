#include "storage/index_key.h"

#include "core/text.h"

namespace kelvo {

KeyShape keyShapeOf(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return {static_cast<int>(v.asText().size()), 0};
    case Value::Type::Number: return {v.asNumber().width, v.asNumber().decimals};
    case Value::Type::Date: return {8, 0};
    case Value::Type::Logical: return {1, 0};
    default: return {0, 0};
  }
}

std::optional<std::string> encodeKey(const Value& v, KeyShape shape) {
  auto size = static_cast<std::size_t>(shape.size);
  switch (v.type()) {
    case Value::Type::Text: return padRight(v.asText(), size);
    case Value::Type::Number: return formatNumber(v.num(), shape.size, shape.decimals);
    case Value::Type::Date: return padRight(v.asDate().dtos(), size);
    case Value::Type::Logical: return padRight(v.asLogical() ? "T" : "F", size);
    default: return std::nullopt;
  }
}

}  // namespace kelvo
