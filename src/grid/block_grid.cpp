/*
 * One anonymous mapping holds a grid: the row table first, then the rows back to back, the first
 * on a cache line. make() points the table into the mapping, and release() unmaps it whole, so no
 * row is freed by itself.
 */
#include "grid/block_grid.h"

#include <algorithm>
#include <sys/mman.h>

namespace {

// Rows start on a cache line.
constexpr std::size_t row_alignment = 64;

std::size_t aligned(std::size_t bytes)
{
    return (bytes + row_alignment - 1) / row_alignment * row_alignment;
}

}  // namespace

template <cells::Kind Cell>
Cell** BlockGrid::make(int rows, int columns)
{
    release();
    // Pointers for rows 0 to `rows` and a closing null: with 8-byte pointers, 10 rows take 96
    // bytes, rounded up to 128.
    const std::size_t table_bytes = aligned(sizeof(Cell*) * (static_cast<std::size_t>(rows) + 2));
    const std::size_t row_bytes = sizeof(Cell) * (static_cast<std::size_t>(columns) + 1);
    const std::size_t bytes = table_bytes + row_bytes * (static_cast<std::size_t>(rows) + 1);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    madvise(block, bytes, MADV_HUGEPAGE);
    // Set only once the mapping stands, so a failed make leaves the grid empty.
    block_ = block;
    bytes_ = bytes;
    Cell** table = static_cast<Cell**>(block);
    unsigned char* const first_row = static_cast<unsigned char*>(block) + table_bytes;
    for (int i = 0; i <= rows; ++i)
        table[i] = reinterpret_cast<Cell*>(first_row + row_bytes * static_cast<std::size_t>(i));
    std::fill_n(table[0], columns + 1, cells::no_data<Cell>);
    table[rows + 1] = nullptr;
    return table;
}

void BlockGrid::release()
{
    if (block_ != nullptr)
        munmap(block_, bytes_);
    // Cleared so that a second release, such as the destructor's, does nothing.
    block_ = nullptr;
    bytes_ = 0;
}

template uint8_t** BlockGrid::make(int, int);
template uint16_t** BlockGrid::make(int, int);
template int16_t** BlockGrid::make(int, int);
