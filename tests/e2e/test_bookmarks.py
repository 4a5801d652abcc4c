"""Bookmarks and the folder chooser in the phone as a person uses them: a folder and a bookmark
added, the bookmark picked into the new-download dialog and downloaded; bookmarks and folders
edited, renamed and deleted; a folder chosen from the drive list and downloaded into; the example
bookmarks `install` brings. Downloads come from the project's HTTP server on loopback."""

import os
import shutil
import unittest

import test_downloads as downloads
from phonesim import PhoneCase

BOOKMARKS = ("ZBin", "Pelkan", "Bookmarks")
START = ("install\nrun 4:\\ZBin\\Pelkan.elf\n"
         "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0\n")
# From the list: a new download, the options of its URL field, "Bookmarks".
OPEN_BOOKMARKS = ("ipc PelkanD 0\nwait-until \"Pelkan\" 10\nkey green\nwait-until \"URL:\" 10\n"
                  "key enter\nkey lsoft\nwait-until \"^Bookmarks\" 10\n")


class Bookmarks(PhoneCase):
    def setUp(self):
        super().setUp()
        self.www = os.path.join(self.root, "..", os.path.basename(self.root) + "-bookwww")
        os.makedirs(self.www)
        self.addCleanup(shutil.rmtree, self.www, True)
        with open(os.path.join(self.www, "a.bin"), "wb") as f:
            f.write(downloads.pattern(200000))
        self.server = downloads.Server(self.www)
        self.addCleanup(self.server.stop)

    def put(self, relative, url):
        path = self.host(4, *BOOKMARKS, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(url.encode())

    def tree(self):
        """The bookmarks folder: each folder as "name/", each file with its content."""
        top = self.host(4, *BOOKMARKS)
        entries = set()
        for folder, names, files in os.walk(top):
            relative = os.path.relpath(folder, top)
            prefix = "" if relative == "." else relative + "/"
            entries.update(prefix + name + "/" for name in names)
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    entries.add(prefix + name + " " + f.read().decode())
        return entries

    def run_phone(self, script, clock="virtual"):
        result = self.phonesim(script + "quit\n", clock=clock)
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        return result

    def test_install_brings_example_bookmarks_only_where_there_are_none(self):
        self.run_phone("install\n")
        self.assertEqual(self.tree(), {
            "Examples/", "Examples/Sample file.url http://127.0.0.1:8080/sample.bin",
            "Local file.url http://127.0.0.1:8080/file.bin"})
        # A person's own changes survive the next install.
        os.remove(self.host(4, *BOOKMARKS, "Local file.url"))
        self.put("Examples/Sample file.url", "http://127.0.0.1:9000/mine")
        result = self.run_phone("install\nrun 4:\\ZBin\\Pelkan.elf\n" + OPEN_BOOKMARKS +
                                "screen\nkey enter\nscreen\n")
        self.assertEqual(self.tree(), {"Examples/",
                                       "Examples/Sample file.url http://127.0.0.1:9000/mine"})
        self.assertIn("> Examples\n", result.stdout)
        self.assertIn("  Sample file\n", result.stdout)

    def test_a_folder_and_a_bookmark_added_then_picked_download_the_file(self):
        url = self.server.url("/a.bin")
        result = self.run_phone(
            START + OPEN_BOOKMARKS +
            # The examples of `install` are there: options on the folder Examples.
            "key lsoft\nwait-until \"Add folder\" 5\nkey down\nkey down\nkey lsoft\n"
            "wait-until \"Name:\" 5\ntype Files\nkey lsoft\nwait-until \"  Files\" 5\nscreen\n"
            # Into it, and a bookmark there: options on the way up, "Add bookmark".
            "key down\nkey enter\nwait-until \"> \\.\\.\\.\" 5\nkey lsoft\nkey lsoft\n"
            "wait-until \"URL:\" 5\ntype Test file\nkey down\ntype %s\nscreen\nkey lsoft\n"
            "wait-until \"Test file\" 5\nscreen\n"
            # Picked: the dialog holds its URL, and OK downloads it.
            "key down\nkey enter\nwait-until \"New download\" 5\nscreen\nkey lsoft\n"
            "wait-until \"Completed\" 60\nscreen\n" % url, clock="real")
        self.assertIn("> Examples\n  Files\n  Local file\n", result.stdout)
        self.assertIn("Files/Test file.url " + url, self.tree())
        self.assertIn("> %s|" % url, result.stdout)
        self.assertRegex(result.stdout, r"a\.bin \| .*Completed")
        self.assertEqual(self.read(4, *downloads.CARD_FOLDER, "a.bin"), downloads.pattern(200000))

    def test_bookmarks_and_folders_are_edited_renamed_and_deleted(self):
        self.put("Old/inner.url", "http://127.0.0.1/inner")
        os.makedirs(self.host(4, *BOOKMARKS, "Empty"))
        self.put("site.url", "http://127.0.0.1/site")
        result = self.run_phone(
            "install\nrun 4:\\ZBin\\Pelkan.elf\n" + OPEN_BOOKMARKS + "screen\n"
            # The top lists Empty, Old, site. Edit site: a new name and a new URL.
            "key down\nkey down\nkey lsoft\nwait-until \"Edit bookmark\" 5\nkey lsoft\n"
            "wait-until \"URL:\" 5\nkey rsoft\nkey rsoft\nkey rsoft\nkey rsoft\ntype home\n"
            "key down\ntype /new\nkey lsoft\nwait-until \"> Empty\" 5\nscreen\n"
            # Rename the folder Old to Kept.
            "key down\nkey lsoft\nwait-until \"Rename folder\" 5\nkey lsoft\n"
            "wait-until \"Name:\" 5\nkey rsoft\nkey rsoft\nkey rsoft\ntype Kept\nkey lsoft\n"
            "wait-until \"Kept\" 5\nscreen\n"
            # Kept holds a bookmark: deleting it is refused.
            "key down\nkey lsoft\nwait-until \"Delete folder\" 5\nkey up\nkey lsoft\n"
            "wait-until \"Folder is not empty!\" 5\nscreen\nkey 0\n"
            # Empty goes, and so does the bookmark.
            "wait-until \"> Empty\" 5\nkey lsoft\nwait-until \"Delete folder\" 5\nkey up\n"
            "key lsoft\nwait-until \"> Kept\" 5\nkey down\nkey lsoft\n"
            "wait-until \"Delete bookmark\" 5\nkey up\nkey lsoft\nwait-until \"> Kept\" 5\n"
            "screen\n")
        self.assertIn("  home\n", result.stdout)
        self.assertIn("Folder is not empty!", result.stdout)
        self.assertEqual(self.tree(), {"Kept/", "Kept/inner.url http://127.0.0.1/inner"})
        self.assertTrue(result.stdout.rstrip().endswith("> Kept\n[Options] | [Back]"),
                        result.stdout[-300:])

    def test_a_folder_chosen_from_the_drives_receives_the_download(self):
        os.makedirs(self.host(4, "Music", "Rock"))
        url = self.server.url("/a.bin")
        result = self.run_phone(
            START + "ipc PelkanD 0 %s\nwait-until \"URL:\" 10\n" % url +
            # The folder field, emptied with "Clear text", then "Select folder": the drives.
            "key down\nkey enter\nkey down\nkey lsoft\nkey enter\nkey lsoft\n"
            "wait-until \"Select folder\" 5\nscreen\n"
            # 4:\, then Music, then Rock selected.
            "key down\nkey enter\nwait-until \"> \\.\\.\\.\" 5\nscreen\nkey down\nkey enter\n"
            "wait-until \"Rock\" 5\nkey down\nkey lsoft\nwait-until \"New download\" 5\nscreen\n"
            "key lsoft\nwait-until \"Completed\" 60\nscreen\n", clock="real")
        self.assertIn("> 0:\\\n  4:\\\n", result.stdout)
        self.assertIn("> 4:\\Music\\Rock\\|", result.stdout)
        self.assertRegex(result.stdout, r"a\.bin \| .*Completed")
        self.assertEqual(self.read(4, "Music", "Rock", "a.bin"), downloads.pattern(200000))


if __name__ == "__main__":
    unittest.main()
