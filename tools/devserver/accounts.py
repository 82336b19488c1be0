"""Accounts of the development server: own accounts with a salt and a password digest, and guests.

The digest the client sends is MD5 of the password followed by the account's salt, in lower-case
hex; the server keeps only that digest, so a digest the client saved logs in again as it is.
With a state folder the accounts are kept in accounts.json there (folder 0700, file 0600, written
to a temporary file and renamed over the old one); without one they live as long as the process.
"""

import hashlib
import hmac
import json
import os
import re
import secrets
import tempfile

NAME_MAX = 32
MAIL_MAX = 254
DIGEST = re.compile(r'[0-9a-f]{32}\Z')


def password_digest(password, salt):
    return hashlib.md5((password + salt).encode('utf-8')).hexdigest()


class Accounts:
    def __init__(self, folder=None):
        self.folder = folder
        self.by_name = {}
        self.next_id = 1000
        # Salts answered for names without an account: stable per name for the life of the
        # process, so a repeated question does not tell a known name from an unknown one.
        self._unknown_key = secrets.token_bytes(32)
        if folder:
            os.makedirs(folder, mode=0o700, exist_ok=True)
            os.chmod(folder, 0o700)
            self._load()

    @property
    def path(self):
        return os.path.join(self.folder, 'accounts.json') if self.folder else None

    def _load(self):
        try:
            with open(self.path, encoding='utf-8') as f:
                data = json.load(f)
        except FileNotFoundError:
            return
        self.next_id = int(data.get('next_id', 1000))
        for a in data.get('accounts', []):
            self.by_name[a['name']] = a

    def _save(self):
        if not self.folder:
            return
        data = {'next_id': self.next_id, 'accounts': list(self.by_name.values())}
        fd, temp = tempfile.mkstemp(prefix='.accounts-', dir=self.folder)
        try:
            os.fchmod(fd, 0o600)
            with os.fdopen(fd, 'w', encoding='utf-8') as f:
                json.dump(data, f, indent=1)
                f.flush()
                os.fsync(f.fileno())
            os.replace(temp, self.path)
        except BaseException:
            try:
                os.unlink(temp)
            except OSError:
                pass
            raise

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @staticmethod
    def name_refusal(name):
        """None when name can be an own account's name, else why not."""
        if not isinstance(name, str) or not 1 <= len(name) <= NAME_MAX:
            return 'A name has 1 to %d characters' % NAME_MAX
        if any(ord(c) < 0x20 or ord(c) == 0x7F or 0xD800 <= ord(c) <= 0xDFFF for c in name):
            return 'A name holds no control characters'
        if any(ord(c) > 0xFF for c in name):
            # The login message carries the name in the two-octet form, which keeps only the low
            # 8 bits of such a character: an account of that name could never log in.
            return 'A name holds characters up to U+00FF only'
        if name.lower().startswith('guest'):
            return 'Names beginning with "guest" are kept for guests'
        return None

    def taken(self, name):
        return name in self.by_name

    def add(self, name, mail, salt, digest):
        account = {'id': self._new_id(), 'name': name, 'mail': mail, 'salt': salt, 'digest': digest, 'guest': False}
        self.by_name[name] = account
        self._save()
        return account

    def add_with_password(self, name, password, mail=''):
        salt = secrets.token_hex(16)
        return self.add(name, mail, salt, password_digest(password, salt))

    def add_guest(self):
        account_id = self._new_id()
        account = {'id': account_id, 'name': 'guest%d' % account_id, 'mail': '', 'salt': '', 'digest': '',
                   'guest': True}
        self.by_name[account['name']] = account
        self._save()
        return account

    def salt_for(self, name):
        account = self.by_name.get(name)
        if account and account['salt']:
            return account['salt']
        return hmac.new(self._unknown_key, name.encode('utf-8', 'surrogatepass'), 'sha256').hexdigest()[:32]

    def check(self, name, digest):
        """The account when digest is its stored digest, else None."""
        account = self.by_name.get(name)
        if not account or account['guest'] or not isinstance(digest, str):
            return None
        if not hmac.compare_digest(account['digest'].encode(), digest.encode('utf-8', 'surrogatepass')):
            return None
        return account
