"""The weather program in the phone as a person uses it: the town id set with the configuration
editor, the forecast fetched from the project's informer server through the phone's address map,
and paged through with the keys."""

import json
import os
import socket
import struct
import unittest

from phonesim import SOURCE_DIR, PhoneCase, ServerProcess

SERVER = os.path.join(SOURCE_DIR, "tests", "servers", "informer_server.py")
SOFT_KEYS = "[Options] | [Close]"


def default_configuration():
    """The 220-byte block built from its table of items, independently of the program."""
    def header(kind, title, low, high):
        return struct.pack("<I32sII", kind, title.encode("cp1251"), low, high)

    block = (header(1, "ID города", 0, 0xFFFFFFFF) + struct.pack("<i", 0)
             + header(2, "Путь к папке с графикой", 3, 127)
             + "0:\\ZBin\\Weather\\".encode().ljust(128, b"\0"))
    assert len(block) == 220
    return block


# Moscow's four periods as the informer server's table has them, as the dialog shows them.
MOSCOW = [
    ["< 1/4 5.03, ночь >", "{a.png} {d.png}", "-5--3°C", "Комфорт: -9--7°", "746-748 мм.рт.ст",
     "Малооблачно", "Возможен снег", "Ветер: сев.-зап. 2-4 м/с", "Влажность: 80-85%", ""],
    ["< 2/4 5.03, утро >", "{1.png} {10.png}", "-2-0°C", "Комфорт: -5--3°", "748-750 мм.рт.ст",
     "Ясно", "Без осадков", "Ветер: зап. 1-3 м/с", "Влажность: 70-75%", ""],
    ["< 3/4 5.03, день >", "{3.png} {4.png}", "1-3°C", "Комфорт: -2-0°", "747-749 мм.рт.ст",
     "0блачно", "Дождь", "Ветер: юго-зап. 3-5 м/с", "Влажность: 60-68%", ""],
    ["< 4/4 5.03, вечер >", "{3.png} {8.png}", "-1-1°C", "Комфорт: -6--4°", "745-747 мм.рт.ст",
     "Пасмурно", "Возможна гроза", "Ветер: южный 5-8 м/с", "Влажность: 75-90%", ""],
]


def dialog(title, lines):
    return [title] + ["  " + line for line in lines] + [SOFT_KEYS]


def no_information(town_id):
    return dialog("", ["Информация о погоде в городе с ID %d отсутствует!" % town_id])


UNREACHABLE = dialog("", ["Не удалось связаться с сервером погоды!"])


class FixedPort:
    """Where the informer would be, without a server: a port that refuses."""

    def __init__(self, port):
        self.port = port


class Informer(ServerProcess):
    """The project's informer server on a loopback port."""

    started = 0

    def __init__(self, folder, *options):
        Informer.started += 1
        self.log = os.path.join(folder, "informer-requests-%d.log" % Informer.started)
        super().__init__(SERVER, "--log", self.log, *options)

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line)["request"] for line in f]


def screens(stdout):
    """The dumps that `screen` printed, each a list of lines, cut after the soft-key line."""
    found, current = [], []
    for line in stdout.splitlines():
        if line.startswith("trace "):
            continue
        current.append(line)
        if line.startswith("[") and " | [" in line:
            found.append(current)
            current = []
    return found


class Weather(PhoneCase):
    def informer(self, *options):
        server = Informer(self.root, *options)
        self.addCleanup(server.stop)
        return server

    def start(self, server, town_id=27612):
        return ("install\n"
                "run 4:\\ZBin\\weather.elf\n"
                "config 4:\\ZBin\\etc\\weath.bcfg \"ID города\" %d\n"
                "route 192.0.2.7:80 127.0.0.1:%d\n"
                "run 4:\\ZBin\\weather.elf\n" % (town_id, server.port))

    def test_the_first_start_asks_for_a_town_id_and_writes_the_default_configuration(self):
        result = self.phonesim("trace on\ninstall\nrun 4:\\ZBin\\weather.elf\nscreen\nquit\n")
        self.assertEqual(result.status, 0, result.stderr)
        self.assertIn("Please setup Town ID!", screens(result.stdout)[-1])
        self.assertEqual(result.trace("process"), ["run 4:\\ZBin\\weather.elf"])
        self.assertEqual(self.read(4, "ZBin", "etc", "weath.bcfg"), default_configuration())
        self.assertFalse(os.path.exists(self.host(0, "ZBin", "etc", "weath.bcfg")))
        # The pictures are where the default configuration looks for them.
        for name in ("1.png", "10.png", "a.png", "d.png"):
            self.assertTrue(os.path.isfile(self.host(0, "ZBin", "Weather", name)), name)

    def test_without_a_card_the_configuration_lives_on_the_flash(self):
        result = self.phonesim("install 0\ncard off\nrun 0:\\ZBin\\weather.elf\nquit\n")
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.read(0, "ZBin", "etc", "weath.bcfg"), default_configuration())

    def test_the_configuration_editor_sets_the_town_id_by_its_russian_title(self):
        result = self.phonesim("install\nrun 4:\\ZBin\\weather.elf\n"
                               "config 4:\\ZBin\\etc\\weath.bcfg \"ID города\" 27612\n"
                               "config 4:\\ZBin\\etc\\weath.bcfg \"Путь к папке с графикой\" "
                               "4:\\Pictures\\\nquit\n")
        self.assertEqual(result.status, 0, result.stderr)
        stored = self.read(4, "ZBin", "etc", "weath.bcfg")
        expected = bytearray(default_configuration())
        expected[44:48] = struct.pack("<i", 27612)
        expected[92:220] = b"4:\\Pictures\\".ljust(128, b"\0")
        self.assertEqual(stored, bytes(expected))

    def test_the_town_id_typed_on_the_editors_screen_fetches_its_forecast(self):
        server = self.informer()
        result = self.phonesim(
            "install\nrun 4:\\ZBin\\weather.elf\n"
            "open 4:\\ZBin\\etc\\weath.bcfg\nkey enter\nkey rsoft\n"
            "key 2\nkey 7\nkey 6\nkey 1\nkey 2\nkey lsoft\nscreen\nkey rsoft\n"
            "route 192.0.2.7:80 127.0.0.1:%d\n" % server.port +
            "run 4:\\ZBin\\weather.elf\nwait-until \"Влажность\" 20\nscreen\nquit\n",
            clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        shown = screens(result.stdout)
        self.assertEqual(shown[0], ["weath.bcfg", "> ID города | 27612",
                                    "  Путь к папке с графикой | 0:\\ZBin\\Weather\\",
                                    "[Edit] | [Close]"])
        self.assertEqual(self.read(4, "ZBin", "etc", "weath.bcfg")[44:48],
                         struct.pack("<i", 27612))
        self.assertEqual(server.requests(),
                         ["GET /xml/27612_1.xml HTTP/1.0\r\nHost: informer.weather.test\r\n\r\n"])
        self.assertEqual(shown[-1], dialog("Москва", MOSCOW[0]))

    def test_a_forecast_is_fetched_once_and_paged_through_with_left_and_right(self):
        server = self.informer()
        script = self.start(server) + "wait-until \"Влажность\" 20\nscreen\n"
        for key in ("left", "right", "right", "right", "right", "left"):
            script += "key %s\nscreen\n" % key
        # The box goes with any key; then a soft key ends the program.
        script += "key star\nscreen\nkey lsoft\nkey lsoft\nscreen\nquit\n"
        result = self.phonesim(script, clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        self.assertEqual(server.requests(),
                         ["GET /xml/27612_1.xml HTTP/1.0\r\nHost: informer.weather.test\r\n\r\n"])
        shown = screens(result.stdout)[-9:]
        # At the first period left keeps it; at the last, right does.
        for screen, period in zip(shown[:7], [0, 0, 1, 2, 3, 3, 2]):
            self.assertEqual(screen, dialog("Москва", MOSCOW[period]))
        self.assertEqual(shown[7], ["Message", "Москва", "ID города:27612", "Долгота:37°",
                                    "Широта:55°", "[OK] | []"])
        # Either soft key ends the program: what it showed is gone.
        self.assertNotIn("Москва", shown[8])

    def test_answers_without_a_forecast_say_there_is_no_information(self):
        server = self.informer()
        script = self.start(server, 99999) + "wait-until \"отсутствует\" 20\nscreen\nquit\n"
        result = self.phonesim(script, clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-2000:])
        self.assertEqual(screens(result.stdout)[-1], no_information(99999))
        self.assertEqual(len(server.requests()), 1)

    def test_no_answer_says_the_server_could_not_be_reached(self):
        # A port where nothing listens: the connection is refused.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            closed_port = probe.getsockname()[1]
        cases = {
            "a connection closed before any data": ("--answer", "empty"),
            "a refused connection": None,
        }
        for name, options in cases.items():
            with self.subTest(name):
                if options is None:
                    script = self.start(FixedPort(closed_port))
                else:
                    server = self.informer(*options)
                    script = self.start(server)
                script += "wait-until \"сервером\" 20\nscreen\nquit\n"
                result = self.phonesim(script, clock="real")
                self.assertEqual(result.status, 0, result.stderr + result.stdout[-2000:])
                self.assertEqual(screens(result.stdout)[-1], UNREACHABLE)

    def test_an_answer_longer_than_the_receive_buffer_is_read_as_far_as_it_fits(self):
        server = self.informer("--answer", "long")
        script = self.start(server) + ("wait-until \"Влажность\" 20\nscreen\n"
                                       "key right\nscreen\nkey right\nscreen\nquit\n")
        result = self.phonesim(script, clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-2000:])
        first, second, third = screens(result.stdout)[-3:]
        # The third and fourth periods came after the first 16,383 bytes: only two are shown.
        def of_two(period):
            return [line.replace("/4 ", "/2 ") for line in period]
        self.assertEqual(first, dialog("Москва", of_two(MOSCOW[0])))
        self.assertEqual(second, dialog("Москва", of_two(MOSCOW[1])))
        self.assertEqual(third, second)

    def test_slow_delivery_in_small_pieces_shows_the_whole_forecast(self):
        server = self.informer("--pieces", "40")
        script = self.start(server) + ("wait-until \"Reading\" 20\nscreen\n"
                                       "wait-until \"Влажность\" 30\nscreen\nquit\n")
        result = self.phonesim(script, clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-2000:])
        # The wait screen's log first: a line for each piece that came.
        waiting, _, shown = result.stdout.partition("Москва")
        self.assertTrue(waiting.startswith("Connected\nReading\n"), waiting)
        self.assertEqual(screens("Москва" + shown)[-1], dialog("Москва", MOSCOW[0]))

    def test_closing_the_wait_screen_ends_the_program_and_its_connection(self):
        server = self.informer("--stall-after", "60")
        script = "trace on\n" + self.start(server) + (
            "wait-until \"Reading\" 20\nscreen\nkey rsoft\nwait 1\nscreen\nquit\n")
        result = self.phonesim(script, clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-2000:])
        net = result.trace("net")
        self.assertTrue(any(line.endswith(": closed") for line in net), net)
        loader = result.trace("loader")
        self.assertIn("unload 4:\\ZBin\\weather.elf", loader)
        self.assertNotIn("Connected", result.stdout.split("trace key: rsoft")[-1])


if __name__ == "__main__":
    unittest.main()
