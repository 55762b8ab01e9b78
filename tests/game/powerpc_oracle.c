/* The PowerPC side of the oracle test (powerpc_oracle_test.cpp), built for a 32-bit
 * PowerPC and run under an emulator: each input line names one instruction and its
 * operands, and the program runs that very instruction on them.
 *
 *   input:  <name> <op1> [<op2> ...]   operands in hex: doubles by their 64 bits, integers 32 bits
 *   output: one line per input line, the result in hex (a double by its 64 bits)
 *
 * Operands of the fused forms come in the kit's order a, b, c: frA, frC, frB.
 * "sraw" prints its result and the carry; "compare" loads the condition register with its
 * first operand, compares two doubles into field 1 (fcmpu) and two integers into field 6
 * (cmpw) and field 7 (cmplw), and prints the whole condition register (mfcr).
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef unsigned long long u64;

static double real(u64 bits) {
  double d;
  memcpy(&d, &bits, 8);
  return d;
}
static u64 bits_of(double d) {
  u64 bits;
  memcpy(&bits, &d, 8);
  return bits;
}

#define UNARY(insn)                                               \
  static u64 op_##insn(const u64* v) {                            \
    double r;                                                     \
    __asm__ volatile(#insn " %0,%1" : "=f"(r) : "f"(real(v[0]))); \
    return bits_of(r);                                            \
  }
#define BINARY(insn)                                                                   \
  static u64 op_##insn(const u64* v) {                                                 \
    double r;                                                                          \
    __asm__ volatile(#insn " %0,%1,%2" : "=f"(r) : "f"(real(v[0])), "f"(real(v[1]))); \
    return bits_of(r);                                                                 \
  }
#define FUSED(insn)                                                                             \
  static u64 op_##insn(const u64* v) {                                                          \
    double r;                                                                                   \
    __asm__ volatile(#insn " %0,%1,%2,%3"                                                       \
                     : "=f"(r)                                                                  \
                     : "f"(real(v[0])), "f"(real(v[1])), "f"(real(v[2])));                      \
    return bits_of(r);                                                                          \
  }
#define INTEGER(insn)                                                                             \
  static u64 op_##insn(const u64* v) {                                                            \
    uint32_t r;                                                                                   \
    __asm__ volatile(#insn " %0,%1,%2" : "=r"(r) : "r"((uint32_t)v[0]), "r"((uint32_t)v[1]));    \
    return r;                                                                                     \
  }

UNARY(fctiw)
UNARY(fctiwz)
UNARY(frsp)
BINARY(fadds)
BINARY(fsubs)
BINARY(fmuls)
BINARY(fdivs)
BINARY(fadd)
BINARY(fsub)
BINARY(fmul)
BINARY(fdiv)
FUSED(fmadd)
FUSED(fmsub)
FUSED(fnmadd)
FUSED(fnmsub)
FUSED(fmadds)
FUSED(fmsubs)
FUSED(fnmadds)
FUSED(fnmsubs)
INTEGER(divw)
INTEGER(divwu)
INTEGER(mulhw)
INTEGER(mulhwu)
INTEGER(slw)
INTEGER(srw)

/* Result in the high word, the carry (XER bit 29) in the low word. */
static u64 op_sraw(const u64* v) {
  uint32_t r, xer;
  __asm__ volatile("sraw %0,%2,%3\n\tmfxer %1"
                   : "=&r"(r), "=r"(xer)
                   : "r"((uint32_t)v[0]), "r"((uint32_t)v[1])
                   : "xer");
  return ((u64)r << 32) | ((xer >> 29) & 1);
}

static u64 op_compare(const u64* v) {
  uint32_t cr;
  __asm__ volatile(
      "mtcrf 0xff,%1\n\t"
      "fcmpu 1,%2,%3\n\t"
      "cmpw 6,%4,%5\n\t"
      "cmplw 7,%4,%5\n\t"
      "mfcr %0"
      : "=&r"(cr)
      : "r"((uint32_t)v[0]), "f"(real(v[1])), "f"(real(v[2])), "r"((uint32_t)v[3]), "r"((uint32_t)v[4])
      : "cr0", "cr1", "cr2", "cr3", "cr4", "cr5", "cr6", "cr7");
  return cr;
}

struct Op {
  const char* name;
  u64 (*run)(const u64*);
  int width; /* hex digits printed */
};

#define OP(name, width) {#name, op_##name, width}
static const struct Op kOps[] = {
    OP(fctiw, 16),  OP(fctiwz, 16), OP(frsp, 16),    OP(fadds, 16),   OP(fsubs, 16),  OP(fmuls, 16),
    OP(fdivs, 16),  OP(fadd, 16),   OP(fsub, 16),    OP(fmul, 16),    OP(fdiv, 16),   OP(fmadd, 16),
    OP(fmsub, 16),  OP(fnmadd, 16), OP(fnmsub, 16),  OP(fmadds, 16),  OP(fmsubs, 16), OP(fnmadds, 16),
    OP(fnmsubs, 16), OP(divw, 8),   OP(divwu, 8),    OP(mulhw, 8),    OP(mulhwu, 8),  OP(slw, 8),
    OP(srw, 8),     OP(sraw, 16),   OP(compare, 8),
};

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s input output\n", argv[0]);
    return 2;
  }
  FILE* in = fopen(argv[1], "r");
  FILE* out = fopen(argv[2], "w");
  if (!in || !out) {
    perror("powerpc_oracle");
    return 2;
  }
  char line[256], name[32];
  u64 v[5];
  unsigned long number = 0;
  while (fgets(line, sizeof line, in)) {
    ++number;
    memset(v, 0, sizeof v);
    if (sscanf(line, "%31s %llx %llx %llx %llx %llx", name, &v[0], &v[1], &v[2], &v[3], &v[4]) < 2) {
      fprintf(stderr, "line %lu: no operation and operands\n", number);
      return 2;
    }
    const struct Op* op = 0;
    for (size_t i = 0; i < sizeof kOps / sizeof kOps[0]; ++i)
      if (strcmp(kOps[i].name, name) == 0) op = &kOps[i];
    if (!op) {
      fprintf(stderr, "line %lu: unknown operation %s\n", number, name);
      return 2;
    }
    fprintf(out, "%0*llx\n", op->width, op->run(v));
  }
  return fclose(out) == 0 ? 0 : 2;
}
