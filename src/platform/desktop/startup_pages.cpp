#include "platform/desktop/startup_pages.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace jl {

namespace {

// Code the loader patched in place differs from the file: dropping it would undo the patches.
bool hasTextRelocations(const dl_phdr_info& info) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const auto& ph = info.dlpi_phdr[i];
        if (ph.p_type != PT_DYNAMIC) continue;
        for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + ph.p_vaddr); d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return true;
    }
    return false;
}

int releaseReadOnly(dl_phdr_info* info, size_t, void* out) {
    auto& released = *static_cast<size_t*>(out);
    if (hasTextRelocations(*info)) return 1;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W)) continue;
        // Whole pages inside the segment only: an edge page may hold a writable neighbour's data.
        uintptr_t begin = (info->dlpi_addr + ph.p_vaddr + page - 1) & ~(page - 1);
        uintptr_t end = (info->dlpi_addr + ph.p_vaddr + ph.p_filesz) & ~(page - 1);
        if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
            released += end - begin;
    }
    return 1;  // the first entry is the executable: no library is touched
}

}  // namespace

size_t releaseStartupPages() {
    size_t released = 0;
    dl_iterate_phdr(releaseReadOnly, &released);
    return released;
}

}  // namespace jl
