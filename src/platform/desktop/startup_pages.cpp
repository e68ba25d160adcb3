/*
 * Walks the loaded ELF objects and tells the kernel to drop the whole pages of their segments that
 * are not writable, adding up the bytes covered. A tracer stops the walk before it begins; the
 * vDSO and objects with text relocations are passed over one by one.
 */
#include "platform/desktop/startup_pages.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace jl {

namespace {

// Code the loader patched in place differs from the file: dropping it would undo the patches.
bool hasTextRelocations(const dl_phdr_info& info) {
    // Linkers can mark text relocations by a tag of their own or by a bit in DT_FLAGS, so both are
    // checked.
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const auto& ph = info.dlpi_phdr[i];
        if (ph.p_type != PT_DYNAMIC) continue;
        for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + ph.p_vaddr); d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return true;
    }
    return false;
}

bool isVdso(const dl_phdr_info& info) {
    uintptr_t vdso = getauxval(AT_SYSINFO_EHDR);
    if (!vdso) return false;
    for (int i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_LOAD && info.dlpi_addr + info.dlpi_phdr[i].p_vaddr == vdso) return true;
    return false;
}

bool traced() {
    std::ifstream status("/proc/self/status");
    // The prefix is 10 characters long and stol skips the tab after it; 0 means no tracer. If the
    // line is not found, the process counts as untraced.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    return false;
}

int releaseReadOnly(dl_phdr_info* info, size_t, void* out) {
    auto& released = *static_cast<size_t*>(out);
    // Returning 0 keeps dl_iterate_phdr going to the next object.
    if (isVdso(*info) || hasTextRelocations(*info)) return 0;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W)) continue;
        // Whole pages inside the segment only: an edge page may hold a writable neighbour's data.
        uintptr_t begin = (info->dlpi_addr + ph.p_vaddr + page - 1) & ~(page - 1);
        // With 4096-byte pages, a segment at 0x1200 of 0x3000 file bytes gives 0x2000 to 0x4000,
        // so 8192 bytes. One that holds no whole page leaves end at or below begin and is skipped.
        uintptr_t end = (info->dlpi_addr + ph.p_vaddr + ph.p_filesz) & ~(page - 1);
        if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
            released += end - begin;
    }
    return 0;
}

}  // namespace

size_t releaseStartupPages() {
    if (traced()) return 0;
    size_t released = 0;
    dl_iterate_phdr(releaseReadOnly, &released);
    return released;
}

}  // namespace jl
