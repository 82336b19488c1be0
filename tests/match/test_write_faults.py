"""match_client against the bot under one-byte and coalesced writes of the server on the game link:
the same digests as a clean run."""
import unittest

from test_match import BotMatchCase


class WriteFaults(BotMatchCase):
    """The bot opens with its own seed and the driver picks its moves by rule, so every run of this
    match is the same match: the same digests, whatever the writes look like."""

    def test_one_byte_and_coalesced_writes_give_the_digests_of_a_clean_run(self):
        runs = {}
        for fault in (None, 'bytewise', 'coalesce 3'):
            with self.subTest(fault=fault):
                runs[fault] = self.play_to_cells('bot', 'bot', 'writes-%s' % (fault or 'clean').split()[0],
                                                 after_login=self.fault_on_game_link(fault) if fault else None)
                self.doCleanups()
        self.assertEqual(runs['bytewise'], runs[None])
        self.assertEqual(runs['coalesce 3'], runs[None])


if __name__ == '__main__':
    unittest.main()
