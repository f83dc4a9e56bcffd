#include "export_fields.h"

#include "propagate_seeds.h"

#include <memory>
#include <new>

bool propagateExportFields(FieldPair &pair, Error &error) {
    const std::size_t rowsSize = propagationRowsSize(pair.width);
    const std::unique_ptr<std::byte[]> rows(new (std::nothrow) std::byte[rowsSize]);
    if (!rows) {
        return fail(error, "not enough memory for the propagation's rows (%zu bytes)", rowsSize);
    }
    propagateSeeds(darkView(pair), rows.get());
    propagateSeeds(brightView(pair), rows.get());
    return true;
}
