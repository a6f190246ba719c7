/*
 * Steps a statement to its end, dropping rows, or to its first error.
 */
#include "store/database.hpp"

namespace vantiro::service {

Status Statement::run() {
  while (true) {
    auto row = step();
    if (!row)
      return make_error(row.error());
    if (!*row)
      return {};
  }
}

}  // namespace vantiro::service
