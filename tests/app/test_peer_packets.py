"""The turn logic's peer packets byte for byte against struct: what it answers to packets built
here, and what it sends on its own."""

import os
import unittest

from peerpackets import (ACK, ACK_REQUEST, MOVE, MOVE_ACKED, PLAIN_ACKED, TIME_OUT, TURN, TURN_ACKED, TURN_END,
                         TURN_START, Driver, driver_path, packet)

# A bound client: own id 101 at seat 0, the peer 202 at seat 1.
BOUND = ["players 101 101 202", "init 0", "clock 1000"]


class PeerPackets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(driver_path()):
            raise RuntimeError("the driver is not built: " + driver_path())
        cls.driver = Driver()

    def answers(self, data):
        return self.driver.run(BOUND + [("in", data)])

    def test_short_packet_is_ignored(self):
        run = self.answers(packet(5, 202, TURN_ACKED, TURN_START, 0)[:11])
        self.assertEqual(run.sent, [])
        self.assertEqual(run.log, ["bind"])

    def test_header_only_move_gives_an_empty_payload(self):
        run = self.answers(packet(3, 202, MOVE, 0, 1))
        self.assertEqual(run.sent, [])
        self.assertEqual(run.log, ["bind", "observer move 0"])

    def test_move_payload_is_handed_on_and_the_acked_kind_answered_after(self):
        seed = bytes(range(8))
        run = self.answers(packet(9, 202, MOVE_ACKED, 0, 1, seed))
        self.assertEqual(run.sent, [packet(9, 101, ACK, 0, 1)])
        self.assertEqual(run.log[1:3], ["observer move 8 " + seed.hex(), "send 9/101/6/0/1"])

    def test_unknown_turn_subtype_is_only_acknowledged(self):
        run = self.answers(packet(12, 202, TURN_ACKED, 9, 4))
        self.assertEqual(run.sent, [packet(12, 101, ACK, 0, 4)])
        self.assertEqual(run.log, ["bind", "send 12/101/6/0/4"])

    def test_acknowledgement_is_never_answered(self):
        for sender in (202, 101, 999):
            self.assertEqual(self.answers(packet(0, sender, ACK, 0, 0)).sent, [])

    def test_acknowledgement_request_echoes_its_sender(self):
        self.assertEqual(self.answers(packet(41, 77, ACK_REQUEST, 0, 2)).sent, [packet(41, 77, ACK, 3, 2)])
        # Every field at its limits survives the little-endian read and write.
        extreme = packet(-2147483648, -2, ACK_REQUEST, 255, -32768)
        self.assertEqual(self.answers(extreme).sent, [packet(-2147483648, -2, ACK, 3, -32768)])

    def test_plain_acked_and_unacked_types(self):
        self.assertEqual(self.answers(packet(2, 202, PLAIN_ACKED, 0, 0)).sent, [packet(2, 101, ACK, 0, 0)])
        for kind in (0, TURN, 8, 200, 255):
            with self.subTest(kind=kind):
                self.assertEqual(self.answers(packet(2, 202, kind, 9, 0)).sent, [])

    def test_own_turn_start_carries_sequence_zero_then_moves_and_turn_end(self):
        run = self.driver.run(BOUND + ["next 0", ("move", b"\x10\x20"), ("in", packet(0, 202, ACK_REQUEST, 0, 0)),
                                       ("move", b""), "next -1"])
        self.assertEqual(run.sent, [
            packet(0, 101, TURN_ACKED, TURN_START, 0),
            packet(1, 101, MOVE, 0, 1, b"\x10\x20"),
            packet(0, 202, ACK, 3, 0),
            packet(2, 101, MOVE, 0, 2),
            packet(3, 101, TURN_ACKED, TURN_END, 2),
        ])

    def test_local_time_out_then_turn_end_with_count_zero(self):
        run = self.driver.run(BOUND + ["next 0", ("move", b"m"), "clock 31001", "update 1.0", "next -1"])
        self.assertEqual(run.sent[2:], [packet(2, 101, TURN_ACKED, TIME_OUT, 1), packet(3, 101, TURN_ACKED, TURN_END, 0)])
        self.assertIn("observer timed out 101", run.log)

    def test_peer_turn_control_is_followed_and_acknowledged(self):
        # Seat 0 is ours: the peer's turn start makes seat 1 current and we tell our turn's end.
        run = self.driver.run(BOUND + ["next 0", ("in", packet(0, 202, TURN_ACKED, TURN_START, 0)),
                                       ("in", packet(1, 202, TURN_ACKED, TIME_OUT, 0))])
        self.assertEqual(run.sent, [
            packet(0, 101, TURN_ACKED, TURN_START, 0),
            packet(1, 101, TURN_ACKED, TURN_END, 0),
            packet(0, 101, ACK, 0, 0),
            packet(1, 101, ACK, 0, 0),
        ])
        self.assertEqual(run.log[-3:], ["indicator -1", "observer timed out 202", "send 1/101/6/0/0"])

    def test_forged_turn_control_changes_nothing_but_is_acknowledged(self):
        forged = [
            packet(4, 202, TURN_ACKED, TIME_OUT, 0),  # the peer's time-out during our turn
            packet(5, 101, TURN_ACKED, TURN_START, 0),  # our own id
            packet(6, 999, TURN_ACKED, TURN_START, 0),  # not in the match
            packet(7, 999, MOVE, 0, 1, b"zz"),  # a move from outside the match
        ]
        run = self.driver.run(BOUND + ["next 0"] + [("in", p) for p in forged] + ["update 0"])
        self.assertEqual(run.sent[1:], [packet(4, 101, ACK, 0, 0), packet(5, 101, ACK, 0, 0), packet(6, 101, ACK, 0, 0)])
        self.assertFalse([line for line in run.log if line.startswith("observer")], run.log)
        self.assertNotIn("notice 4", run.log)


if __name__ == "__main__":
    unittest.main()
