export function VerifyingScreen() {
  return (
    <div className="verifying-screen" role="status">
      Verifying...
    </div>
  );
}
