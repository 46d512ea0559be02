#!/usr/bin/env python3
"""A page's authority comes from the document committed in the main frame: while a sign-in
link's redeem is pending, the page of another origin still shown gets no camera and no
microphone, and the service page the redeem ends on gets both; also while the page shown is
still loading."""

import harness
from document_authority import AuthorityDuringRedeem
from harness import EndToEndTest


class DocumentAuthorityTest(AuthorityDuringRedeem, EndToEndTest):
    kinds = ("media",)


class DocumentAuthorityWhileLoadingTest(AuthorityDuringRedeem, EndToEndTest):
    """The same with the other page still loading when the link comes."""
    kinds = ("media",)
    held_loading = True


if __name__ == "__main__":
    harness.main()
