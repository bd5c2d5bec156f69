#!/usr/bin/env python3
"""The size and include check on small trees it writes with known faults: every fault is
reported, nothing else is, and the check fails."""

import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as handle:
        handle.write(text)


def body(lines):
    return "".join(f"    x += {i};\n" for i in range(lines))


def run(root, *args, folder="area"):
    done = subprocess.run([sys.executable, CHECK, "--root", root, *args, os.path.join(root, folder)],
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr


def main():
    failures = []

    def expect(condition, what, report):
        if not condition:
            failures.append(what + "\n" + report)

    with tempfile.TemporaryDirectory() as root:
        # 81 lines from the name to the closing brace: one too many.
        write(root, "area/Long.cpp", "int Long(int x) {\n" + body(78) + "    return x;\n}\n")
        # 80 lines: within the limit; braces in strings, comments and a lambda do not count.
        write(root, "area/Fits.cpp",
              "// } {\nint Fits(int x) {\n    const char* s = \"}}{\";\n    auto f = [&] { return x; };\n"
              + body(75) + "    return f() + s[0];\n}\n")
        # A class with members defined inside it and a constructor with an initializer list.
        write(root, "area/Members.h",
              "#pragma once\nclass TMembers {\npublic:\n    TMembers() : a_(1), b_{2} {\n"
              + body(80) + "    }\n    int a_;\n    int b_;\n};\n")
        # A circle between two units, and a class split across two source files on purpose.
        write(root, "area/A.h", '#pragma once\n#include "area/B.h"\n')
        write(root, "area/B.h", "#pragma once\n")
        write(root, "area/B.cpp", '#include "area/B.h"\n#include "area/A.h"\n')
        write(root, "area/Split.h", "#pragma once\nclass TSplit {};\n")
        write(root, "area/Split.cpp", '#include "area/Split.h"\n')
        write(root, "area/SplitEvents.cpp", '#include "area/Split.h"\n#include "area/B.h"\n')
        code, report = run(root, "--max-function", "80", "--max-file", "85")

    expect(code == 1, "The check passed a tree with faults", report)
    for line in ("area/Long.cpp:1: a function of 81 lines (at most 80)",
                 "area/Members.h:4: a function of 82 lines (at most 80)",
                 "area/Members.h: 88 lines",
                 "include circle: area/A -> area/B"):
        expect(line in report, "Missing from the report: " + line, report)
    for clean in ("Fits.cpp", "Split"):
        expect(clean not in report, "Reported although within the rules: " + clean, report)

    with tempfile.TemporaryDirectory() as root:
        # Presenters derive from TPresenter. B reaches A through a service whose source calls A,
        # from a file of another name that defines B's members; C uses a clean service; the
        # controller holds them all and is no presenter; a comment naming the base makes none.
        write(root, "pres/Presenter.h", "#pragma once\nclass TPresenter {\npublic:\n    virtual ~TPresenter();\n};\n")
        write(root, "pres/APresenter.h",
              '#pragma once\n#include "pres/Presenter.h"\nclass TAPresenter : public TPresenter {\npublic:\n    void Run();\n};\n')
        write(root, "pres/APresenter.cpp", '#include "pres/APresenter.h"\nvoid TAPresenter::Run() {}\n')
        write(root, "pres/Hidden.h", "#pragma once\nvoid Hidden();\n")
        write(root, "pres/Hidden.cpp",
              '#include "pres/Hidden.h"\n#include "pres/APresenter.h"\nvoid Hidden() { TAPresenter().Run(); }\n')
        write(root, "pres/BPresenter.h",
              '#pragma once\n#include "pres/Presenter.h"\nclass TBPresenter final : public TPresenter {\npublic:\n'
              "    void Open();\n};\n")
        write(root, "pres/BOpen.cpp",
              '#include "pres/BPresenter.h"\n#include "pres/Hidden.h"\nvoid TBPresenter::Open() { Hidden(); }\n')
        write(root, "pres/Rules.h", "#pragma once\n// class TNotOne : public TPresenter\nvoid Rule();\n")
        write(root, "pres/Rules.cpp", '#include "pres/Rules.h"\nvoid Rule() {}\n')
        write(root, "pres/CPresenter.h",
              '#pragma once\n#include "pres/Presenter.h"\n#include "pres/Rules.h"\nclass TCPresenter : public TPresenter {};\n')
        write(root, "pres/Controller.h",
              '#pragma once\n#include "pres/APresenter.h"\n#include "pres/BPresenter.h"\n#include "pres/CPresenter.h"\n')
        code, report = run(root, "--presenter-base", "TPresenter", folder="pres")
        clean_code, clean_report = run(root, folder="pres")

    expect(code == 1, "The check passed presenters that reach each other", report)
    expect("presenter pres/BPresenter reaches presenter pres/APresenter: pres/BPresenter -> pres/Hidden -> pres/APresenter"
           in report, "Missing from the report: B reaching A", report)
    expect(report.count("reaches presenter") == 1, "Reported although within the rules", report)
    expect(clean_code == 0, "Presenters were checked without --presenter-base", clean_report)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
