"""Faults in ARM program code on the phone's emulated CPU: each kind stops the program that made
it with one message naming the image, the address, the function and the kind, and the phone and
its other programs go on. The faulting programs are built by device/ (tests/faults.cpp);
ARM_PLANTED names their folder and ARM_IMAGES that of the device's Pelkan.elf."""

import os
import re
import shutil
import unittest

from phonesim import PhoneCase

ARM_PLANTED = os.environ.get("ARM_PLANTED", "")
ARM_IMAGES = os.environ.get("ARM_IMAGES", "")

# kind of image, the kind of fault, the function it names, and the data address it gives (any: a
# stack address, below the stack)
FAULTS = [
    ("undefined", "undefined instruction", "planted_undefined_instruction", None),
    ("access", "access outside the program's memory", "planted_wild_write", "0x00000010"),
    ("stack", "stack overflow", "planted_recursion", "0x[0-9a-f]{8}"),
    # In the allocator that the firmware calls from inside the service the program called.
    ("nested", "undefined instruction", "planted_undefined_instruction", None),
    # A write into the phone's own object (the top GUI, whose handle the program was given): a
    # real address, not the null page.
    ("phone", "access outside the program's memory", "planted_wild_write",
     "0x(?!0000)[0-9a-f]{8}"),
    # A block given back twice: the second time is the fault, named at the program's call.
    ("free", "fw_free of a block that is free already", "main", "0x[0-9a-f]{8}"),
]


class ArmFaults(PhoneCase):
    def setUp(self):
        super().setUp()
        if not ARM_PLANTED or not ARM_IMAGES:
            self.skipTest("ARM_PLANTED and ARM_IMAGES are not set")

    def test_each_kind_of_fault_stops_its_program_and_the_phone_goes_on(self):
        for kind, fault, function, address in FAULTS:
            with self.subTest(kind):
                zbin = self.host(4, "ZBin")
                os.makedirs(zbin, exist_ok=True)
                shutil.copy(os.path.join(ARM_PLANTED, "faulty_%s.elf" % kind), zbin)
                result = self.phonesim(
                    "trace on\ninstall\nrun 4:\\ZBin\\faulty_%s.elf\nwait 1\n"
                    # Pelkan (an ARM image as well) starts and shows its list afterwards.
                    "run 4:\\ZBin\\Pelkan.elf\nipc PelkanD 0\nwait-until \"Pelkan\" 10\n"
                    "screen\nquit\n" % kind, env={"PHONESIM_IMAGES": ARM_IMAGES})
                messages = [line for line in result.stderr.splitlines() if "fault" in line]
                self.assertEqual(len(messages), 1, result.stderr)
                pattern = (r"^phonesim: fault: 4:\\ZBin\\faulty_%s\.elf: %s at 0x[0-9a-f]{8} "
                           r"\(%s\+0x[0-9a-f]+\)" % (kind, re.escape(fault), function))
                if address:
                    pattern += ", address " + address
                self.assertRegex(messages[0], pattern + "$")
                # The phone reports the fault in its exit status, and nothing after the fault in
                # the program ran: it would have shown a message box.
                self.assertEqual(result.status, 2, result.stderr)
                self.assertNotIn("ran on after its fault", result.stdout)
                self.assertIn("unload 4:\\ZBin\\faulty_%s.elf" % kind, result.trace("loader"))
                self.assertIn("Pelkan\nEmpty\n[Options] | [Close]\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
