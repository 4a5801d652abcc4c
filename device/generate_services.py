#!/usr/bin/env python3
"""Writes the device's firmware service entries from the platform headers.

Every service is declared once, in platform/*.h, as an `fw_...` function under a contract line
that starts with its number ("// 0x14: a block of ...", or "// 0x146 / 0x147: ..." for the two
declarations that follow). On the phone's CPU a service is reached by the software-interrupt
instruction with the service number as its comment field; the firmware reads the arguments from
the caller's registers and stack and leaves the result in r0, so each entry is the same two
instructions. Numbers from 0x8000 up return the address of a firmware object or function; their
entries are no different.

The list is read from the headers at every build, so a service added to a header has its entry
without anyone writing one. A declaration without a number, a number without a declaration, or a
number or name given twice stops the build.

The phone that runs these images on its emulated CPU dispatches each software interrupt through
a table written from the same list (--table): one entry per service, its number and the phone's
function of that name, so the two sides cannot disagree on a number.

Usage: generate_services.py (--output services.S | --table services.cpp) HEADER...
"""

import argparse
import os
import re
import sys

CONTRACT = re.compile(r"^\s*//\s*(0x[0-9A-Fa-f]+(?:\s*/\s*0x[0-9A-Fa-f]+)*)\s*:")
# A function's name is followed by its opening parenthesis; a function-pointer typedef's name
# by a closing one, so `typedef void (*fw_helper_job)(...)` declares no service.
DECLARATION = re.compile(r"\b(fw_\w+)\s*\(")


class HeaderError(Exception):
    pass


def services_of(path, text):
    """The (name, number) pairs that one header declares, in their order."""
    services = []
    pending = []  # numbers of the last contract line still waiting for their declarations
    pending_line = 0
    for line_number, line in enumerate(text.splitlines(), start=1):
        contract = CONTRACT.match(line)
        if contract:
            if pending:
                raise HeaderError("%s:%d: service 0x%X has no declaration"
                                  % (path, pending_line, pending[0]))
            pending = [int(number, 16) for number in re.findall(r"0x[0-9A-Fa-f]+", contract.group(1))]
            pending_line = line_number
            continue
        code = line.split("//", 1)[0]
        stripped = code.strip()
        if not stripped or stripped.startswith("#") or stripped.startswith("typedef"):
            continue
        for name in DECLARATION.findall(code):
            if not pending:
                raise HeaderError("%s:%d: %s is declared without a service number "
                                  "(a contract line \"// 0xNNN: ...\" before it)"
                                  % (path, line_number, name))
            services.append((name, pending.pop(0)))
    if pending:
        raise HeaderError("%s:%d: service 0x%X has no declaration" % (path, pending_line, pending[0]))
    return services


def collect(headers):
    """Every service of the headers, checked for numbers and names given twice."""
    services = []
    by_name = {}
    by_number = {}
    for path in headers:
        with open(path, encoding="utf-8") as header:
            for name, number in services_of(path, header.read()):
                if name in by_name:
                    raise HeaderError("%s: %s is declared twice (also in %s)"
                                      % (path, name, by_name[name]))
                if number in by_number:
                    raise HeaderError("%s: service 0x%X is given to %s and to %s"
                                      % (path, number, by_number[number], name))
                by_name[name] = path
                by_number[number] = name
                services.append((name, number))
    return services


def assembly(services, headers):
    names = ", ".join(sorted(os.path.basename(path) for path in headers))
    lines = [
        "@ The firmware services, one entry each: written by device/generate_services.py from",
        "@ platform/ (%s). Do not edit; change the headers." % names,
        "    .syntax unified",
        "    .arm",
        "",
        "    .macro service name, number",
        "    .section .text.\\name, \"ax\", %progbits",
        "    .global \\name",
        "    .hidden \\name",
        "    .type \\name, %function",
        "    .p2align 2",
        "\\name:",
        "    svc \\number",
        "    bx lr",
        "    .size \\name, . - \\name",
        "    .endm",
        "",
    ]
    for name, number in sorted(services, key=lambda service: service[1]):
        lines.append("    service %s, 0x%X" % (name, number))
    lines.append("")
    return "\n".join(lines)


def table(services, headers):
    names = ", ".join(sorted(os.path.basename(path) for path in headers))
    lines = [
        "// The firmware services by number, for the emulated CPU's software interrupts: written by",
        "// device/generate_services.py from platform/ (%s). Do not edit; change the headers." % names,
        '#include "phone/cpu/service_call.h"',
        "",
    ]
    lines += ['#include "platform/%s"' % os.path.basename(path) for path in headers]
    lines += ["", "namespace phone {", "", "const ServiceEntry kServiceTable[] = {"]
    for name, number in sorted(services, key=lambda service: service[1]):
        lines.append("    {0x%X, \"%s\", ServiceAddress(&%s), &InvokeService<&%s>}," % (number, name, name, name))
    lines += ["};", "const size_t kServiceCount = sizeof(kServiceTable) / sizeof(kServiceTable[0]);",
              "", "} // namespace phone", ""]
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    target = parser.add_mutually_exclusive_group(required=True)
    target.add_argument("--output", help="the assembly of the image's service entries")
    target.add_argument("--table", help="the phone's C++ table of the services by number")
    parser.add_argument("headers", nargs="+")
    arguments = parser.parse_args(argv)
    headers = sorted(arguments.headers)
    try:
        services = collect(headers)
    except HeaderError as error:
        print("generate_services: %s" % error, file=sys.stderr)
        return 1
    if not services:
        print("generate_services: the headers declare no service", file=sys.stderr)
        return 1
    if arguments.table:
        with open(arguments.table, "w", encoding="utf-8") as output:
            output.write(table(services, headers))
    else:
        with open(arguments.output, "w", encoding="utf-8") as output:
            output.write(assembly(services, headers))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
