// Fixture: records every policy violation, from before any other script runs.
window.violations = [];
document.addEventListener("securitypolicyviolation", (e) => {
  window.violations.push({ directive: e.effectiveDirective || e.violatedDirective, blocked: e.blockedURI });
});
window.fixtureScript = "app.js marker 7f3c";
