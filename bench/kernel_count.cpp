// A qemu TCG plugin for qemu-system-arm (qemu 7.2, plugin API 1) that counts every guest
// instruction, the kernel's and the programs' apart, between marks in one program's code: the
// whole machine is counted, so a program's system calls, page faults, its file system's work
// and the interrupts that come meanwhile all count as kernel.
//
//     qemu-system-arm ... -plugin libkernel_count.so,mark=start:0x8094:e3a0b000e3a0e000,...
//
// Each mark is NAME:ADDRESS:BYTES, the instruction at a virtual address and the bytes the
// program holds there (one instruction at least): another process's code at the same address
// does not match them. The marks are taken in the order given: the first opens a window, each
// later one ends the segment named after the mark before it, the last closes the window, and
// the next hit of the first opens another (a second start of the program). A mark hit out of
// turn counts for nothing. Each closed window prints, on standard error, one line a segment:
//     window W segment NAME kernel K user U
// Addresses from 0xbf000000 up (modules, the kernel, the vectors page) are the kernel's;
// counting is per translated block, added as the block starts.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "qemu_plugin_api.h"

const int qemu_plugin_version = 1;

namespace {

const uint64_t KERNEL_START = 0xbf000000u;

struct Mark {
    std::string name;
    uint64_t address;
    std::vector<uint8_t> bytes;
};

std::vector<Mark> marks;
uint64_t kernel = 0;
uint64_t user = 0;
size_t next = 0;
int window = 0;
uint64_t kernelSince = 0;
uint64_t userSince = 0;
std::vector<uint64_t> segmentKernel;
std::vector<uint64_t> segmentUser;

void hit(unsigned int, void *data)
{
    const size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(data));
    if (index != next)
        return;
    if (index > 0) {
        segmentKernel[index - 1] = kernel - kernelSince;
        segmentUser[index - 1] = user - userSince;
    }
    kernelSince = kernel;
    userSince = user;
    next++;
    if (next < marks.size())
        return;
    window++;
    for (size_t i = 0; i + 1 < marks.size(); i++)
        fprintf(stderr, "window %d segment %s kernel %llu user %llu\n", window,
                marks[i].name.c_str(), (unsigned long long)segmentKernel[i],
                (unsigned long long)segmentUser[i]);
    fflush(stderr);
    next = 0;
}

// Whether the block holds the mark's bytes from instruction i on (as many as the block has).
bool matches(struct qemu_plugin_tb *tb, size_t i, const Mark &mark)
{
    size_t compared = 0;
    for (size_t n = qemu_plugin_tb_n_insns(tb); i < n && compared < mark.bytes.size(); i++) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        const uint8_t *data = static_cast<const uint8_t *>(qemu_plugin_insn_data(insn));
        for (size_t b = 0; b < qemu_plugin_insn_size(insn) && compared < mark.bytes.size(); b++)
            if (data[b] != mark.bytes[compared++])
                return false;
    }
    return compared > 0;
}

void translated(qemu_plugin_id_t, struct qemu_plugin_tb *tb)
{
    const size_t count = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(
        tb, QEMU_PLUGIN_INLINE_ADD_U64, qemu_plugin_tb_vaddr(tb) >= KERNEL_START ? &kernel : &user,
        count);
    for (size_t i = 0; i < count; i++) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        for (size_t m = 0; m < marks.size(); m++)
            if (qemu_plugin_insn_vaddr(insn) == marks[m].address && matches(tb, i, marks[m]))
                qemu_plugin_register_vcpu_insn_exec_cb(insn, hit, QEMU_PLUGIN_CB_NO_REGS,
                                                       reinterpret_cast<void *>(m));
    }
}

bool parseMark(const char *text)
{
    const char *colon = strchr(text, ':');
    const char *second = colon != NULL ? strchr(colon + 1, ':') : NULL;
    if (second == NULL)
        return false;
    Mark mark;
    mark.name.assign(text, colon - text);
    mark.address = strtoull(colon + 1, NULL, 0);
    for (const char *p = second + 1; p[0] != '\0' && p[1] != '\0'; p += 2) {
        const char pair[3] = { p[0], p[1], '\0' };
        mark.bytes.push_back(static_cast<uint8_t>(strtoul(pair, NULL, 16)));
    }
    if (mark.bytes.empty())
        return false;
    marks.push_back(mark);
    return true;
}

}  // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t *, int argc, char **argv)
{
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "mark=", 5) != 0 || !parseMark(argv[i] + 5)) {
            fprintf(stderr, "kernel_count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    if (marks.size() < 2) {
        fprintf(stderr, "kernel_count: two marks at least\n");
        return -1;
    }
    segmentKernel.assign(marks.size(), 0);
    segmentUser.assign(marks.size(), 0);
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    return 0;
}
