// A qemu TCG plugin (qemu-user 7.2, plugin API 1) that estimates the cycles the console's
// ARM920T would spend on the guest's instructions, phase by phase: a model of its core timing,
// its two caches, TLBs and write buffer, whose every figure is an assumption stated in
// docs/performance.md (the constants below). Phases are marked as bench/phase_count.cpp marks
// them: a phase begins whenever the guest enters a function whose symbol starts with the prefix.
//
//     qemu-arm -plugin libarm920t_model.so,prefix=bench_phase_ PROGRAM ARGS
//
// At exit it prints one line per phase: "phase NAME entries N instructions I cycles C" followed
// by what the cycles hold: data and instruction line fills, dirty half lines cast out, TLB misses,
// and the cycles spent waiting for fills and for the write buffer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <unordered_map>

#include "qemu_plugin_api.h"

const int qemu_plugin_version = 1;

namespace {

// The caches: 16 KB each, 32-byte lines, 64 ways, so 8 sets chosen by address bits 5-7;
// a round-robin victim pointer per set. Data: allocated on reads only, written back, a dirty
// bit per half line.
const int LINE_BYTES = 32;
const int CACHE_SETS = 8;
const int CACHE_WAYS = 64;
// Separate instruction and data TLBs of 64 entries, round-robin, 4 KB pages.
const int TLB_ENTRIES = 64;
const int PAGE_SHIFT = 12;
// Memory, in core cycles (200 MHz): a line fill, each dirty half line cast out before it, a
// TLB miss's table walk; a buffered write takes WRITE_SETUP plus WRITE_WORD a word of the bus.
const uint64_t LINE_FILL = 24;
const uint64_t CAST_OUT_HALF = 8;
const uint64_t TLB_MISS = 20;
const uint64_t WRITE_SETUP = 2;
const uint64_t WRITE_WORD = 2;
// The write buffer: 16 words, 4 addresses; one store instruction's words to consecutive
// addresses share an address, up to a line's eight.
const int BUFFER_WORDS = 16;
const int BUFFER_ADDRESSES = 4;
const int BUFFER_RUN = 8;
// The core, beyond one cycle an instruction: a taken branch or other write of the PC, a load of
// the PC, a multiply and a long one, a shift by a register, each further word of a load or store
// multiple (in the memory callbacks), and a loaded register used by the very next instruction
// (a word, a byte or half word).
const uint64_t BRANCH = 2;
const uint64_t PC_LOAD = 4;
const uint64_t MULTIPLY = 2;
const uint64_t LONG_MULTIPLY = 3;
const uint64_t REGISTER_SHIFT = 1;
const uint64_t LOAD_USE_WORD = 1;
const uint64_t LOAD_USE_BYTE = 2;

struct Counters {
    uint64_t instructions = 0;
    uint64_t cycles = 0;
    uint64_t dataFills = 0;
    uint64_t instructionFills = 0;
    uint64_t castOuts = 0;
    uint64_t tlbMisses = 0;
    uint64_t fillWait = 0;
    uint64_t bufferWait = 0;
};

Counters now;

struct Line {
    uint32_t address;  // of its first byte
    uint8_t valid;
    uint8_t dirty;     // bit 0: first half, bit 1: second half
};

// Where each cached line and mapped page sits is kept in an index as well, so that a look-up
// needs no search through the ways.
struct Cache {
    Line lines[CACHE_SETS][CACHE_WAYS];
    int victim[CACHE_SETS];
    std::unordered_map<uint32_t, Line *> index;
};

Cache dataCache;
Cache instructionCache;

struct Tlb {
    uint32_t pages[TLB_ENTRIES];
    uint8_t valid[TLB_ENTRIES];
    int victim;
    std::unordered_map<uint32_t, int> index;
    uint32_t lastPage;
    bool lastValid;
};

Tlb dataTlb;
Tlb instructionTlb;

// Cycle at which the bus has finished everything queued on it.
uint64_t busFree = 0;

struct BufferEntry {
    uint64_t done;
    uint32_t next;
    int words;
};

BufferEntry buffer[BUFFER_ADDRESSES];
int bufferCount = 0;
int bufferWords = 0;

void tlbAccess(Tlb &tlb, uint32_t address)
{
    const uint32_t page = address >> PAGE_SHIFT;
    if (tlb.lastValid && tlb.lastPage == page)
        return;
    tlb.lastPage = page;
    tlb.lastValid = true;
    if (tlb.index.count(page) != 0)
        return;
    if (tlb.valid[tlb.victim])
        tlb.index.erase(tlb.pages[tlb.victim]);
    tlb.pages[tlb.victim] = page;
    tlb.valid[tlb.victim] = 1;
    tlb.index[page] = tlb.victim;
    tlb.victim = (tlb.victim + 1) % TLB_ENTRIES;
    now.tlbMisses++;
    now.cycles += TLB_MISS;
}

uint32_t lineOf(uint32_t address)
{
    return address & ~(uint32_t)(LINE_BYTES - 1);
}

// The cached line holding the address, or NULL.
Line *lookUp(Cache &cache, uint32_t address)
{
    const std::unordered_map<uint32_t, Line *>::const_iterator found =
        cache.index.find(lineOf(address));
    return found == cache.index.end() ? NULL : found->second;
}

void dropFinishedWrites(uint64_t at)
{
    int kept = 0;
    for (int i = 0; i < bufferCount; i++) {
        if (buffer[i].done > at)
            buffer[kept++] = buffer[i];
        else
            bufferWords -= buffer[i].words;
    }
    bufferCount = kept;
}

// A line fill at cycle `at`: it waits for the bus (every buffered write goes first), casts out
// the victim's dirty halves and fills; the core waits for all of it.
void fill(Cache &cache, uint32_t address, uint64_t at, uint64_t *fills)
{
    const int set = (address / LINE_BYTES) % CACHE_SETS;
    Line &line = cache.lines[set][cache.victim[set]];
    cache.victim[set] = (cache.victim[set] + 1) % CACHE_WAYS;
    if (line.valid)
        cache.index.erase(line.address);
    const int dirtyHalves = (line.valid && (line.dirty & 1)) + (line.valid && (line.dirty & 2));
    now.castOuts += dirtyHalves;
    const uint64_t start = busFree > at ? busFree : at;
    const uint64_t done = start + LINE_FILL + CAST_OUT_HALF * dirtyHalves;
    now.fillWait += done - at;
    now.cycles += done - at;
    busFree = done;
    bufferCount = 0;
    bufferWords = 0;
    line.valid = 1;
    line.dirty = 0;
    line.address = lineOf(address);
    cache.index[line.address] = &line;
    (*fills)++;
}

// A store that missed the cache goes to the write buffer; the core waits only while it is full.
void bufferWrite(uint32_t address, uint64_t at, bool continuing)
{
    dropFinishedWrites(at);
    if (continuing && bufferCount > 0) {
        BufferEntry &last = buffer[bufferCount - 1];
        if (last.next == address && last.words < BUFFER_RUN && bufferWords < BUFFER_WORDS) {
            last.words++;
            last.next += 4;
            last.done += WRITE_WORD;
            bufferWords++;
            busFree = last.done;
            return;
        }
    }
    while (bufferCount == BUFFER_ADDRESSES || bufferWords == BUFFER_WORDS) {
        const uint64_t wait = buffer[0].done - at;
        now.bufferWait += wait;
        now.cycles += wait;
        at = buffer[0].done;
        dropFinishedWrites(at);
    }
    const uint64_t start = busFree > at ? busFree : at;
    BufferEntry &entry = buffer[bufferCount++];
    entry.done = start + WRITE_SETUP + WRITE_WORD;
    entry.next = address + 4;
    entry.words = 1;
    bufferWords++;
    busFree = entry.done;
}

// What the translator knows of an instruction.
struct Instruction {
    uint64_t offset;   // static cycles of its block before it
    uint64_t loadUse;  // the interlock when the next instruction uses what it loads
};

// A translated block: where it starts, its instructions and static cycles, its lines of code,
// and, when it ends in a conditional write of the PC, where it falls through and what the
// write costs when taken.
struct Block {
    uint64_t start;
    uint64_t instructions;
    uint64_t cycles;
    uint32_t firstLine;
    uint32_t lines;
    uint64_t fallThrough;
    uint64_t takenCost;
};

// Nothing is modelled before the first phase marker: start-up is counted in instructions only.
bool modelling = false;
const Block *previousBlock = NULL;
// The static cycles of the block that runs, added when the next one starts.
uint64_t pendingCycles = 0;
const Instruction *lastMemoryInstruction = NULL;

void blockStarts(unsigned int, void *data)
{
    const Block *block = static_cast<const Block *>(data);
    now.instructions += block->instructions;
    if (!modelling)
        return;
    now.cycles += pendingCycles;
    if (previousBlock != NULL && previousBlock->takenCost != 0
        && block->start != previousBlock->fallThrough)
        now.cycles += previousBlock->takenCost;
    previousBlock = block;
    pendingCycles = block->cycles;
    lastMemoryInstruction = NULL;
    for (uint32_t line = 0; line < block->lines; line++) {
        const uint32_t address = block->firstLine + line * LINE_BYTES;
        tlbAccess(instructionTlb, address);
        if (lookUp(instructionCache, address) == NULL)
            fill(instructionCache, address, now.cycles, &now.instructionFills);
    }
}

void access(const Instruction *instruction, uint32_t address, bool store)
{
    const bool continuing = instruction == lastMemoryInstruction;
    if (continuing) {
        // Each further word of a load or store multiple.
        now.cycles += 1;
    } else {
        lastMemoryInstruction = instruction;
        now.cycles += instruction->loadUse;
    }
    tlbAccess(dataTlb, address);
    // The access goes out once the table walk, if any, is done.
    const uint64_t at = now.cycles + instruction->offset;
    Line *line = lookUp(dataCache, address);
    if (store) {
        if (line != NULL)
            line->dirty |= (address % LINE_BYTES) < LINE_BYTES / 2 ? 1 : 2;
        else
            bufferWrite(address & ~3u, at, continuing);
    } else if (line == NULL) {
        fill(dataCache, address, at, &now.dataFills);
    }
}

void memoryAccess(unsigned int, qemu_plugin_meminfo_t info, uint64_t vaddr, void *data)
{
    if (!modelling)
        return;
    const Instruction *instruction = static_cast<const Instruction *>(data);
    const uint32_t address = (uint32_t)vaddr;
    const uint32_t size = 1u << qemu_plugin_mem_size_shift(info);
    const bool store = qemu_plugin_mem_is_store(info);
    access(instruction, address, store);
    const uint32_t end = address + size - 1;
    // An access that spans two lines touches both.
    if (end / LINE_BYTES != address / LINE_BYTES)
        access(instruction, end & ~(uint32_t)(LINE_BYTES - 1), store);
}

// ARM (A32) decoding: only what the timing needs.
uint32_t field(uint32_t word, int low, int bits)
{
    return (word >> low) & ((1u << bits) - 1);
}

bool isMultiply(uint32_t w)
{
    return (w & 0x0F0000F0u) == 0x00000090u && (w & 0x0F000000u) == 0;
}

bool isLongMultiply(uint32_t w)
{
    return (w & 0x0F8000F0u) == 0x00800090u;
}

bool isHalfTransfer(uint32_t w)
{
    return (w & 0x0E000090u) == 0x00000090u && (w & 0x60u) != 0;
}

bool isBranchExchange(uint32_t w)
{
    return (w & 0x0FFFFFD0u) == 0x012FFF10u;
}

bool isSingleTransfer(uint32_t w)
{
    return (w & 0x0C000000u) == 0x04000000u && !((w & 0x02000010u) == 0x02000010u);
}

bool isBlockTransfer(uint32_t w)
{
    return (w & 0x0E000000u) == 0x08000000u;
}

// Data processing, register or immediate operand, without the multiplies and other encodings
// that share its space.
bool isDataProcessing(uint32_t w)
{
    if ((w & 0x0C000000u) != 0)
        return false;
    if ((w & 0x02000000u) == 0 && (w & 0x90u) == 0x90u)
        return false;  // multiplies, swaps, half word transfers
    const uint32_t opcode = field(w, 21, 4);
    const bool test = opcode >= 8 && opcode <= 11;
    // MRS, MSR, BX, CLZ, saturating arithmetic: tests without the S bit.
    return !(test && (w & 0x00100000u) == 0);
}

// Whether the instruction reads the register (roughly: its operands and a store's data).
bool reads(uint32_t w, uint32_t r)
{
    if (field(w, 28, 4) == 0xF)
        return false;
    if (isMultiply(w) || isLongMultiply(w))
        return field(w, 0, 4) == r || field(w, 8, 4) == r
               || ((w & 0x00200000u) != 0 && field(w, 12, 4) == r)
               || (isLongMultiply(w) && (w & 0x00200000u) != 0 && field(w, 16, 4) == r);
    if (isBranchExchange(w))
        return field(w, 0, 4) == r;
    if (isHalfTransfer(w))
        return field(w, 16, 4) == r || ((w & 0x00400000u) == 0 && field(w, 0, 4) == r)
               || ((w & 0x00100000u) == 0 && field(w, 12, 4) == r);
    if (isSingleTransfer(w))
        return field(w, 16, 4) == r || ((w & 0x02000000u) != 0 && field(w, 0, 4) == r)
               || ((w & 0x00100000u) == 0 && field(w, 12, 4) == r);
    if (isBlockTransfer(w))
        return field(w, 16, 4) == r || ((w & 0x00100000u) == 0 && ((w >> r) & 1) != 0);
    if (isDataProcessing(w)) {
        const uint32_t opcode = field(w, 21, 4);
        const bool usesFirst = opcode != 13 && opcode != 15;  // MOV, MVN
        if (usesFirst && field(w, 16, 4) == r)
            return true;
        if ((w & 0x02000000u) != 0)
            return false;
        return field(w, 0, 4) == r || ((w & 0x10u) != 0 && field(w, 8, 4) == r);
    }
    return false;
}

// What a write of the PC by the instruction costs beyond its cycle; 0 if it writes none.
uint64_t pcWriteCost(uint32_t w)
{
    if ((w & 0x0E000000u) == 0x0A000000u)
        return BRANCH;  // B, BL, and BLX with an immediate
    if (field(w, 28, 4) == 0xF)
        return 0;
    if (isBranchExchange(w))
        return BRANCH;
    if (isSingleTransfer(w) && (w & 0x00100000u) != 0 && field(w, 12, 4) == 15)
        return PC_LOAD;
    if (isBlockTransfer(w) && (w & 0x00100000u) != 0 && (w & 0x8000u) != 0)
        return PC_LOAD;
    if (isDataProcessing(w) && field(w, 12, 4) == 15) {
        const uint32_t opcode = field(w, 21, 4);
        if (opcode < 8 || opcode > 11)
            return BRANCH;
    }
    return 0;
}

// Cycles beyond one that the instruction costs whenever it runs.
uint64_t fixedCost(uint32_t w)
{
    if (field(w, 28, 4) == 0xF)
        return 0;
    if (isLongMultiply(w))
        return LONG_MULTIPLY;
    if (isMultiply(w))
        return MULTIPLY;
    if (isDataProcessing(w) && (w & 0x02000000u) == 0 && (w & 0x10u) != 0)
        return REGISTER_SHIFT;
    return 0;
}

// The interlock if the next instruction uses what this one loads: single loads only.
uint64_t loadUseCost(uint32_t w, uint32_t next)
{
    if (field(w, 28, 4) == 0xF)
        return 0;
    if (isSingleTransfer(w) && (w & 0x00100000u) != 0) {
        const uint32_t r = field(w, 12, 4);
        if (r != 15 && reads(next, r))
            return (w & 0x00400000u) != 0 ? LOAD_USE_BYTE : LOAD_USE_WORD;
    } else if (isHalfTransfer(w) && (w & 0x00100000u) != 0) {
        const uint32_t r = field(w, 12, 4);
        if (r != 15 && reads(next, r))
            return LOAD_USE_BYTE;
    }
    return 0;
}

uint32_t wordOf(const struct qemu_plugin_insn *insn)
{
    uint32_t word = 0;
    if (qemu_plugin_insn_size(insn) == 4)
        memcpy(&word, qemu_plugin_insn_data(insn), 4);
    return word;
}

struct Phase {
    uint64_t entries = 0;
    Counters counted;
};

std::string prefix = "bench_phase_";
std::map<std::string, Phase> phases;
std::string current = "start";
Counters since;

void add(Counters &sum, const Counters &to, const Counters &from)
{
    sum.instructions += to.instructions - from.instructions;
    sum.cycles += to.cycles - from.cycles;
    sum.dataFills += to.dataFills - from.dataFills;
    sum.instructionFills += to.instructionFills - from.instructionFills;
    sum.castOuts += to.castOuts - from.castOuts;
    sum.tlbMisses += to.tlbMisses - from.tlbMisses;
    sum.fillWait += to.fillWait - from.fillWait;
    sum.bufferWait += to.bufferWait - from.bufferWait;
}

void closeCurrent()
{
    add(phases[current].counted, now, since);
    since = now;
}

void enterPhase(unsigned int, void *name)
{
    closeCurrent();
    modelling = true;
    current = static_cast<const std::string *>(name)->c_str();
    phases[current].entries++;
}

void translated(qemu_plugin_id_t, struct qemu_plugin_tb *tb)
{
    const size_t count = qemu_plugin_tb_n_insns(tb);
    if (count == 0)
        return;
    // Made once per translation and kept: a block runs as long as the program does.
    Block *block = new Block();
    block->start = qemu_plugin_tb_vaddr(tb);
    block->instructions = count;
    const char *before = NULL;
    uint64_t cycles = 0;
    for (size_t i = 0; i < count; i++) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        const uint32_t w = wordOf(insn);
        const uint32_t next = i + 1 < count ? wordOf(qemu_plugin_tb_get_insn(tb, i + 1)) : 0;
        Instruction *instruction = new Instruction();
        instruction->offset = cycles;
        instruction->loadUse = i + 1 < count ? loadUseCost(w, next) : 0;
        qemu_plugin_register_vcpu_mem_cb(insn, memoryAccess, QEMU_PLUGIN_CB_NO_REGS,
                                         QEMU_PLUGIN_MEM_RW, instruction);
        cycles += 1 + fixedCost(w);
        const uint64_t pcCost = qemu_plugin_insn_size(insn) == 4 ? pcWriteCost(w) : 0;
        const uint32_t condition = field(w, 28, 4);
        if (pcCost != 0) {
            if (condition == 0xE || condition == 0xF || i + 1 < count) {
                cycles += pcCost;
            } else {
                block->takenCost = pcCost;
                block->fallThrough = qemu_plugin_insn_vaddr(insn) + 4;
            }
        }
        // The kernel's helpers that qemu runs itself have instructions of no size.
        const uint32_t address = (uint32_t)qemu_plugin_insn_vaddr(insn);
        const uint32_t size = (uint32_t)qemu_plugin_insn_size(insn);
        if (i == 0)
            block->firstLine = lineOf(address);
        if (size > 0 && lineOf(address + size - 1) >= block->firstLine)
            block->lines = (lineOf(address + size - 1) - block->firstLine) / LINE_BYTES + 1;
        const char *symbol = qemu_plugin_insn_symbol(insn);
        // A marker's first instruction: the function is entered, not continued.
        const bool entry = symbol != NULL && (before == NULL || strcmp(before, symbol) != 0);
        if (entry && strncmp(symbol, prefix.c_str(), prefix.size()) == 0) {
            static std::map<std::string, std::string> names;
            std::string &name = names[symbol];
            name = symbol + prefix.size();
            qemu_plugin_register_vcpu_insn_exec_cb(insn, enterPhase, QEMU_PLUGIN_CB_NO_REGS,
                                                   &name);
        }
        before = symbol;
    }
    block->cycles = cycles;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, blockStarts, QEMU_PLUGIN_CB_NO_REGS, block);
}

void finished(qemu_plugin_id_t, void *)
{
    now.cycles += pendingCycles;
    pendingCycles = 0;
    closeCurrent();
    for (const auto &phase : phases) {
        const Counters &c = phase.second.counted;
        fprintf(stderr,
                "phase %s entries %llu instructions %llu cycles %llu data-fills %llu "
                "code-fills %llu cast-outs %llu tlb-misses %llu fill-wait %llu "
                "buffer-wait %llu\n",
                phase.first.c_str(), (unsigned long long)phase.second.entries,
                (unsigned long long)c.instructions, (unsigned long long)c.cycles,
                (unsigned long long)c.dataFills, (unsigned long long)c.instructionFills,
                (unsigned long long)c.castOuts, (unsigned long long)c.tlbMisses,
                (unsigned long long)c.fillWait, (unsigned long long)c.bufferWait);
    }
}

}  // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t *, int argc, char **argv)
{
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "prefix=", 7) == 0) {
            prefix = argv[i] + 7;
        } else {
            fprintf(stderr, "arm920t_model: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, NULL);
    return 0;
}
