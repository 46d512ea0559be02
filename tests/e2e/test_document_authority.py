#!/usr/bin/env python3
"""A page's authority comes from the document committed in the main frame: while a sign-in
link's redeem is pending, the page of another origin still shown gets no camera and no
microphone, and the service page the redeem ends on gets both."""

import harness
from document_authority import AuthorityDuringRedeem
from harness import EndToEndTest


class DocumentAuthorityTest(AuthorityDuringRedeem, EndToEndTest):
    kinds = ("media",)


if __name__ == "__main__":
    harness.main()
