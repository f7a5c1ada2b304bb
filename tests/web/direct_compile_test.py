#!/usr/bin/env python3
"""The web build's compiler launcher (src/web/direct_compile.sh) against emcc:
for each compile command of the table, either it runs the very clang command
that emcc runs for it (emcc's EMCC_VERBOSE=1 names each command it runs), or
it leaves the command to emcc unchanged. The launcher's flags are the ones
the web build's tree was configured with (direct-compile/c.args and c++.args
there); the case skips without them or without emcc.

Usage: direct_compile_test.py LAUNCHER WEB_BUILD_TREE
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# The printers standing in for clang and emcc: one word saying which ran,
# then the arguments, NUL-separated.
PRINTER = '#!/bin/sh\nprintf "%s\\0" {name} "$@"\n'

# name, language, emcc's arguments ({dir} the scratch directory), extra
# environment, which runs ("clang": the launcher runs clang itself, "emcc":
# it leaves the command to emcc).
SHOW_FLAGS = ('-DGOODENOUGH_VERSION=1.0.0 -I{dir}/include -isystem {dir}/system -O3 -DNDEBUG -Wall -Wextra '
              '-ffp-contract=off -fno-math-errno -O3 -msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext '
              '-std=c++20')
DEPS = '-MD -MT {dir}/a.o -MF {dir}/a.o.d -o {dir}/a.o'
CASES = [
    ('show_file', 'c++', SHOW_FLAGS + ' ' + DEPS + ' -c {dir}/a.cpp', {}, 'clang'),
    ('unoptimised_test_file', 'c++', SHOW_FLAGS + ' -O0 ' + DEPS + ' -c {dir}/a.cpp', {}, 'clang'),
    ('c_file_without_warnings', 'c', '-O3 -DNDEBUG -w ' + DEPS + ' -c {dir}/a.c', {}, 'clang'),
    ('no_builtin', 'c++', '-O3 -fno-builtin ' + DEPS + ' -c {dir}/a.cpp', {}, 'clang'),
    # The precompiled header's options as CMake gives them (clang's own
    # options behind -Xclang, which emcc passes on).
    ('precompiled_header', 'c++', SHOW_FLAGS + ' -Winvalid-pch -Xclang -include-pch -Xclang {dir}/h.pch -Xclang -include '
     '-Xclang {dir}/h.h ' + DEPS + ' -c {dir}/a.cpp', {}, 'clang'),
    ('source_before_output', 'c++', '-O2 -c {dir}/a.cpp -o {dir}/a.o', {}, 'clang'),
    # emcc turns the SSE levels into definitions of its own.
    ('sse2', 'c++', SHOW_FLAGS + ' -msse2 ' + DEPS + ' -c {dir}/a.cpp', {}, 'emcc'),
    # Exceptions change emcc's own flags.
    ('exceptions', 'c++', '-O1 -fexceptions ' + DEPS + ' -c {dir}/a.cpp', {}, 'emcc'),
    # -Os limits inlining among emcc's flags.
    ('size', 'c++', '-Os ' + DEPS + ' -c {dir}/a.cpp', {}, 'emcc'),
    ('debug_information', 'c++', '-O3 -g ' + DEPS + ' -c {dir}/a.cpp', {}, 'emcc'),
    ('setting', 'c++', '-O3 -sSTRICT ' + DEPS + ' -c {dir}/a.cpp', {}, 'emcc'),
    ('extra_flags_in_environment', 'c++', '-O3 ' + DEPS + ' -c {dir}/a.cpp', {'EMCC_CFLAGS': '-DEXTRA=1'}, 'emcc'),
    # The header's own compile: -x changes what emcc does.
    ('header_to_precompile', 'c++', '-O3 -Xclang -emit-pch -x c++-header -MD -MT {dir}/h.pch -MF {dir}/h.pch.d '
     '-o {dir}/h.pch -c {dir}/h.h', {}, 'emcc'),
    ('link', 'c++', '-O3 {dir}/a.cpp -o {dir}/a.js', {}, 'emcc'),
    ('two_sources', 'c++', '-O3 -c {dir}/a.cpp {dir}/b.cpp', {}, 'emcc'),
    ('c_source_as_cxx', 'c++', '-O3 ' + DEPS + ' -c {dir}/a.c', {}, 'emcc'),
    ('missing_output_value', 'c++', '-O3 -c {dir}/a.cpp -o', {}, 'emcc'),
]


def emcc_command(emcc, args, env, cwd):
    """The clang command emcc runs for the arguments, as emcc prints it."""
    run_env = dict(env, EMCC_VERBOSE='1')
    # emcc names the command before it runs it: a command that then fails
    # (a made-up precompiled header) is named all the same.
    result = subprocess.run([emcc] + args, env=run_env, cwd=cwd, capture_output=True, text=True)
    lines = [line for line in result.stderr.splitlines() if line.startswith(' "') and 'clang' in line.split()[0]]
    if len(lines) != 1:
        return None, result.stderr
    return shlex.split(lines[0]), ''


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    launcher, tree = os.path.abspath(sys.argv[1]), sys.argv[2]
    flags = {}
    for kind in ('c', 'c++'):
        path = os.path.join(tree, 'src', 'web', 'direct-compile', kind + '.args')
        if not os.path.isfile(path):
            print(f'SKIPPED: no {path} (scripts/web)')
            return SKIP
        flags[kind] = open(path).read().splitlines()
    compilers = {'c': shutil.which('emcc'), 'c++': shutil.which('em++')}
    if not all(compilers.values()):
        print('SKIPPED: emscripten is not installed (scripts/install-deps web)')
        return SKIP
    env = {k: v for k, v in os.environ.items() if not k.startswith(('EMCC_', 'EM_'))}
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for sub in ('include', 'system'):
            os.mkdir(os.path.join(scratch, sub))
        for name in ('a.c', 'a.cpp', 'b.cpp', 'h.h', 'h.pch'):
            with open(os.path.join(scratch, name), 'w') as source:
                source.write({'b.cpp': 'int g() { return 2; }\n', 'h.h': '', 'h.pch': 'not a header\n'}.get(
                    name, 'int f(void) { return 1; }\n'))
        printers = {}
        for name in ('clang', 'emcc'):
            printers[name] = os.path.join(scratch, 'fake-' + name)
            with open(printers[name], 'w') as script:
                script.write(PRINTER.format(name=name))
            os.chmod(printers[name], 0o755)
        for name, kind, template, extra_env, expected in CASES:
            args = shlex.split(template.format(dir=scratch))
            case_env = dict(env, **extra_env)
            # The launcher with the configured flags, its clang and emcc the
            # printers.
            command = ['sh', launcher, kind, printers['clang']] + flags[kind][1:] + ['--', printers['emcc']] + args
            ran = subprocess.run(command, env=case_env, cwd=scratch, capture_output=True)
            words = ran.stdout.decode().split('\0')[:-1]
            problem = None
            if ran.returncode != 0 or not words:
                problem = f'the launcher failed ({ran.returncode}): {ran.stderr.decode()}'
            elif words[0] != expected:
                problem = f'{words[0]} ran, not {expected}'
            elif expected == 'emcc' and words[1:] != args:
                problem = f'emcc was given {words[1:]} instead of {args}'
            elif expected == 'clang':
                wanted, why = emcc_command(compilers[kind], args, case_env, scratch)
                if wanted is None:
                    problem = f'emcc named no single clang command: {why}'
                elif [flags[kind][0]] + words[1:] != wanted:
                    problem = f'clang was given\n  {[flags[kind][0]] + words[1:]}\nwhere emcc gives it\n  {wanted}'
            print(f'{"ok" if problem is None else "FAILED"}: {name}')
            if problem is not None:
                print('  ' + problem)
                failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
