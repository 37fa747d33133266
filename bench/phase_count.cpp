// A qemu TCG plugin (qemu-user 7.2, plugin API 1) that counts the guest instructions executed
// in named phases. A phase begins whenever the guest enters a function whose symbol starts with
// the marker prefix; the rest of the symbol names the phase. Until the first marker the phase
// is "start". At exit it prints one line per phase: name, times entered, instructions.
//
//     qemu-arm -plugin libphase_count.so,prefix=bench_phase_ PROGRAM ARGS
//
// The program defines one small function per phase (not inlined, not merged with another) and
// calls it where the phase begins. Counting is per translated block, added as the block starts.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "qemu_plugin_api.h"

const int qemu_plugin_version = 1;

namespace {

struct Phase {
    uint64_t entries = 0;
    uint64_t instructions = 0;
};

std::string prefix = "bench_phase_";
// Every executed instruction, as blocks start; a phase's share is the growth while it lasts.
uint64_t executed = 0;
std::map<std::string, Phase> phases;
std::string current = "start";
uint64_t currentSince = 0;

void closeCurrent()
{
    phases[current].instructions += executed - currentSince;
    currentSince = executed;
}

// The phase names live as long as the plugin: one per marker symbol, made at translation.
void enterPhase(unsigned int, void *name)
{
    closeCurrent();
    current = static_cast<const std::string *>(name)->c_str();
    phases[current].entries++;
}

void translated(qemu_plugin_id_t, struct qemu_plugin_tb *tb)
{
    const size_t count = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, count);
    const char *before = NULL;
    for (size_t i = 0; i < count; i++) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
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
}

void finished(qemu_plugin_id_t, void *)
{
    closeCurrent();
    for (const auto &phase : phases) {
        char line[256];
        snprintf(line, sizeof line, "phase %s entries %llu instructions %llu\n",
                 phase.first.c_str(), (unsigned long long)phase.second.entries,
                 (unsigned long long)phase.second.instructions);
        // qemu_plugin_outs would need -d plugin; standard error needs nothing.
        fputs(line, stderr);
    }
}

}  // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t *, int argc, char **argv)
{
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "prefix=", 7) == 0) {
            prefix = argv[i] + 7;
        } else {
            fprintf(stderr, "phase_count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, NULL);
    return 0;
}
